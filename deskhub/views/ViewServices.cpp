/*
 * Maps each manager's address to its services under one process-wide lock, so code holding only a
 * manager pointer can reach them.
 */
#include "ViewServices.h"

#include <map>
#include <mutex>

namespace NSViewServices {
namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::map<const CKelApplicationManager*, IViewServices*>& Table() {
  static std::map<const CKelApplicationManager*, IViewServices*> table;
  return table;
}

}  // namespace

void Register(const CKelApplicationManager* manager, IViewServices* services) {
  if (!manager) return;
  std::lock_guard<std::mutex> guard(Lock());
  // Registering a manager again replaces its entry.
  Table()[manager] = services;
}

void Withdraw(const CKelApplicationManager* manager) {
  std::lock_guard<std::mutex> guard(Lock());
  Table().erase(manager);
}

// The lock covers the lookup only; the returned pointer keeps nothing alive after Withdraw.
IViewServices* Of(const CKelApplicationManager* manager) {
  if (!manager) return nullptr;
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Table().find(manager);
  return it == Table().end() ? nullptr : it->second;
}

}  // namespace NSViewServices

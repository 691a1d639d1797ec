#include <deskhub/DpiChecker.h>

#include <deskhub/ApplicationManager.h>

#include "ApplicationManager_p.h"

#include <win/display.h>

#include <mutex>

namespace {

CKelDpiChecker* g_dpiChecker = nullptr;

struct ScalingDecision {
  std::mutex lock;
  bool decided = false;
  bool answer = false;
};

ScalingDecision& Scaling() {
  static ScalingDecision decision;
  return decision;
}

}  // namespace

CKelDpiChecker::CKelDpiChecker(CKelApplicationManager* manager) : m_pManager(manager) {}

CKelDpiChecker::~CKelDpiChecker() = default;

CKelDpiChecker* CKelApplicationManager::GetDpiChecker() {
  return g_dpiChecker;
}

void KelSetDpiChecker(CKelDpiChecker* checker) {
  g_dpiChecker = checker;
}

bool CKelApplicationManager::IsUseSystemScaling() {
  ScalingDecision& s = Scaling();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.decided) {
    // The platform layer stands for Windows 10 or later, where the system scales.
    s.decided = true;
    s.answer = true;
  }
  return s.answer;
}

void KelDecideNoSystemScaling() {
  ScalingDecision& s = Scaling();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.decided) {
    s.decided = true;
    s.answer = false;
  }
}

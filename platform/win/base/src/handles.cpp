/*
 * Maps handles to the kernel objects they own, under one mutex: registering stores an object,
 * lookup lends its pointer, and closing removes and destroys it.
 */
#include <win/handleapi.h>

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct HandleTable {
  std::mutex lock;
  std::unordered_map<HANDLE, std::unique_ptr<KelKernelObject>> objects;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives static destructors
  return *table;
}

}  // namespace

HANDLE KelRegisterHandle(KelKernelObject* object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // The object's address serves as its handle, so live objects cannot share one.
  HANDLE h = static_cast<HANDLE>(object);
  t.objects[h].reset(object);
  return h;
}

KelKernelObject* KelLookupHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second.get();
}

BOOL CloseHandle(HANDLE handle) {
  // Declared outside the guard's block, so that a destructor which itself closes another handle
  // does not deadlock on the non-recursive mutex.
  std::unique_ptr<KelKernelObject> object;
  {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(handle);
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;  // the object is destroyed outside the lock
}

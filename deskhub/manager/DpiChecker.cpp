/*
 * Holds the process's DPI checker and a decision, made once, on whether the system scales windows.
 * Whichever comes first settles it: IsUseSystemScaling by the Windows version, or
 * KelDecideNoSystemScaling with a plain no. Later calls cannot change the answer.
 */
#include <deskhub/DpiChecker.h>

#include <deskhub/ApplicationManager.h>

#include "ApplicationManager_p.h"

#include <win/display.h>
#include <win/monitors.h>

#include <mutex>

namespace {

// Not owned: replacing it deletes nothing, so whoever sets a checker also manages its lifetime.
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
    // Windows 10 and later scale windows themselves.
    s.decided = true;
    // Stays the answer when ntdll or its export cannot be found.
    s.answer = false;
    typedef LONG (*RtlGetVersionFn)(RTL_OSVERSIONINFOW*);
    if (HMODULE ntdll = GetModuleHandleA("ntdll")) {
      // RtlGetVersion reports the real version, while GetVersionEx answers according to the
      // application's manifest.
      if (auto getVersion =
              reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"))) {
        RTL_OSVERSIONINFOW version{};
        version.dwOSVersionInfoSize = sizeof version;
        getVersion(&version);
        s.answer = version.dwMajorVersion >= 10;
      }
    }
  }
  return s.answer;
}

// Has an effect only before the first IsUseSystemScaling call.
void KelDecideNoSystemScaling() {
  ScalingDecision& s = Scaling();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.decided) {
    s.decided = true;
    s.answer = false;
  }
}

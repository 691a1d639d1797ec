/*
 * Feeds the manager's settings into CEF at two moments: switches when the browser process builds
 * its command line, and start-up properties when a renderer is launched. A null manager is
 * accepted in both.
 */
#include "KelClientAppBrowser.h"

#include <cef/cef_thread_rules.h>

#include <deskhub/ApplicationManager.h>

bool ForceUnitDeviceScale() {
  return !CKelApplicationManager::IsUseSystemScaling() && CKelApplicationManager::GetDpiChecker();
}

CKelClientAppBrowser::CKelClientAppBrowser(const std::map<std::string, std::string>& parameters,
                                           CKelApplicationManager* manager)
    : CAppSettings(parameters), m_pManager(manager) {}

void CKelClientAppBrowser::OnBeforeCommandLineProcessing(const CefString& processType,
                                                         CefRefPtr<CefCommandLine> commandLine) {
  // CEF passes an empty process type for the browser process itself; a child process has a type
  // such as "renderer", and its command line is left as it is here.
  if (processType.empty())
    AppendCoreSwitches(commandLine, ForceUnitDeviceScale(), true,
                       m_pManager && m_pManager->GetDebugInfoSupport());
}

void CKelClientAppBrowser::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extraInfo) {
  KEL_CHECK_THREAD(TID_IO);
  if (!m_pManager) return;
  // Writing at the list's current size appends: with two items already there, the first entry
  // lands at index 2.
  for (const std::string& entry : m_pManager->GetRendererStartupProperties())
    extraInfo->SetString(extraInfo->GetSize(), CefString(entry));
}

#include "KelClientApps.h"

#include <deskhub/ApplicationManager.h>

#include "bridge/RendererProperties.h"

namespace {

// Steps shared by every process kind; browserApp adds the browser-only switches.
void AppendCoreSwitches(const CAppSettings& settings, CefRefPtr<CefCommandLine> commandLine,
                        CKelApplicationManager* browserManager, bool browserApp) {
  settings.AppendSwitches(commandLine);
  for (const char* name :
       {"--disable-extensions", "--disable-plugins", "--enable-file-cookies", "--disable-pinch",
        "--enable-aggressive-domstorage-flushing", "--enable-color-correct-rendering"})
    commandLine->AppendSwitch(name);
  commandLine->AppendSwitchWithValue("--log-severity", "disable");
  if (browserApp)
    commandLine->AppendSwitchWithValue(
        "--product-version", "Chrome/" + std::to_string(3) + " KelWorkbench/7.1.0 windowsXP");
  if (!CKelApplicationManager::IsUseSystemScaling() && CKelApplicationManager::GetDpiChecker())
    commandLine->AppendSwitchWithValue("--force-device-scale-factor", "1");
  if (browserApp && browserManager && browserManager->GetDebugInfoSupport())
    commandLine->AppendSwitchWithValue("--remote-debugging-port", "8080");
}

}  // namespace

CAppSettings::CAppSettings(const std::map<std::string, std::string>& parameters) {
  auto find = [&](const char* key) -> const std::string* {
    auto it = parameters.find(key);
    return it == parameters.end() ? nullptr : &it->second;
  };
  if (const std::string* v = find("disable-gpu")) {
    if (*v == "1") gpuEnabled = false;
    if (*v == "0") gpuEnabled = true;
  }
  if (const std::string* v = find("disable-gpu-canvas2d")) {
    if (*v == "1") canvasGpuEnabled = false;
    if (*v == "0") canvasGpuEnabled = true;
  }
  if (const std::string* v = find("force-color-profile")) colorProfile = *v == "default" ? "" : *v;
}

void CAppSettings::AppendSwitches(CefRefPtr<CefCommandLine> commandLine) const {
  if (!gpuEnabled) commandLine->AppendSwitch("--disable-gpu");
  if (!canvasGpuEnabled) {
    commandLine->AppendSwitch("--disable-accelerated-2d-canvas");
    commandLine->AppendSwitch("--disable-d3d11");
  }
  if (!colorProfile.empty())
    commandLine->AppendSwitchWithValue("--force-color-profile", colorProfile);
}

CKelClientAppBrowser::CKelClientAppBrowser(const std::map<std::string, std::string>& parameters,
                                           CKelApplicationManager* manager)
    : CAppSettings(parameters), m_pManager(manager) {}

void CKelClientAppBrowser::OnBeforeCommandLineProcessing(const CefString& processType,
                                                         CefRefPtr<CefCommandLine> commandLine) {
  if (processType.empty()) AppendCoreSwitches(*this, commandLine, m_pManager, true);
}

void CKelClientAppBrowser::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extraInfo) {
  if (!m_pManager) return;
  for (const std::string& entry : m_pManager->GetRendererStartupProperties())
    extraInfo->SetString(extraInfo->GetSize(), CefString(entry));
}

CKelClientAppOther::CKelClientAppOther(const std::map<std::string, std::string>& parameters)
    : CAppSettings(parameters) {}

void CKelClientAppOther::OnBeforeCommandLineProcessing(const CefString& processType,
                                                       CefRefPtr<CefCommandLine> commandLine) {
  if (processType.empty()) AppendCoreSwitches(*this, commandLine, nullptr, false);
}

CKelClientAppRenderer::CKelClientAppRenderer(const std::map<std::string, std::string>& parameters)
    : CAppSettings(parameters) {
  CreateRenderDelegates(delegates_);
}

void CKelClientAppRenderer::OnBeforeCommandLineProcessing(const CefString& processType,
                                                          CefRefPtr<CefCommandLine> commandLine) {
  if (processType.empty()) AppendCoreSwitches(*this, commandLine, nullptr, false);
}

void CKelClientAppRenderer::OnRenderThreadCreated(CefRefPtr<CefListValue> extraInfo) {
  std::vector<std::string> entries;
  for (size_t i = 0; i < extraInfo->GetSize(); ++i)
    entries.push_back(extraInfo->GetString(i).ToString());
  GetRendererProperties().StoreStartupProperties(entries);
}

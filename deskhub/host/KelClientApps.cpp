/*
 * Turns a map of startup parameters into Chromium command-line switches for two CEF apps. Each app
 * parses the map once, in its constructor, into its CAppSettings base; the framework's later
 * command-line callback writes those settings out through AppendCoreSwitches. The renderer app
 * also passes the strings received at render thread start to the renderer properties.
 */
#include "KelClientApps.h"

#include "bridge/RendererProperties.h"


// The GPU keys are phrased as "disable", so "1" clears the flag and "0" sets it. A missing key or
// any other value, such as "true", keeps the member's initial value.
CAppSettings::CAppSettings(const std::map<std::string, std::string>& parameters) {
  // Returns null for an absent key, which keeps it distinct from a key with an empty value. The
  // pointer refers into parameters.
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
  // "default" is stored as empty, which AppendSwitches takes as no switch at all; another value,
  // such as "srgb", is passed on unchanged.
  if (const std::string* v = find("force-color-profile")) colorProfile = *v == "default" ? "" : *v;
}

// Both apps below pass false for browserApp and debugInfo, so they get neither the product version
// nor the debugging port.
void CAppSettings::AppendCoreSwitches(CefRefPtr<CefCommandLine> commandLine, bool forceUnitScale,
                                      bool browserApp, bool debugInfo) const {
  AppendSwitches(commandLine);
  for (const char* name :
       {"--disable-extensions", "--disable-plugins", "--enable-file-cookies", "--disable-pinch",
        "--enable-aggressive-domstorage-flushing", "--enable-color-correct-rendering"})
    commandLine->AppendSwitch(name);
  commandLine->AppendSwitchWithValue("--log-severity", "disable");
  if (browserApp)
    commandLine->AppendSwitchWithValue(
        "--product-version", "Chrome/" + std::to_string(3) + " KelWorkbench/7.1.0 windowsXP");
  if (forceUnitScale) commandLine->AppendSwitchWithValue("--force-device-scale-factor", "1");
  if (browserApp && debugInfo) commandLine->AppendSwitchWithValue("--remote-debugging-port", "8080");
}

void CAppSettings::AppendSwitches(CefRefPtr<CefCommandLine> commandLine) const {
  if (!gpuEnabled) commandLine->AppendSwitch("--disable-gpu");
  // Turning canvas acceleration off also disables Direct3D 11, even while gpuEnabled stays true.
  if (!canvasGpuEnabled) {
    commandLine->AppendSwitch("--disable-accelerated-2d-canvas");
    commandLine->AppendSwitch("--disable-d3d11");
  }
  if (!colorProfile.empty())
    commandLine->AppendSwitchWithValue("--force-color-profile", colorProfile);
}

CKelClientAppOther::CKelClientAppOther(const std::map<std::string, std::string>& parameters,
                                       bool forceUnitScale)
    : CAppSettings(parameters), m_bForceUnitScale(forceUnitScale) {}

void CKelClientAppOther::OnBeforeCommandLineProcessing(const CefString& processType,
                                                       CefRefPtr<CefCommandLine> commandLine) {
  // CEF passes an empty process type for the browser process; command lines of child processes are
  // left as they are.
  if (processType.empty()) AppendCoreSwitches(commandLine, m_bForceUnitScale, false, false);
}

CKelClientAppRenderer::CKelClientAppRenderer(const std::map<std::string, std::string>& parameters,
                                             bool forceUnitScale)
    : CAppSettings(parameters), m_bForceUnitScale(forceUnitScale) {
  CreateRenderDelegates(delegates_);
}

void CKelClientAppRenderer::OnBeforeCommandLineProcessing(const CefString& processType,
                                                          CefRefPtr<CefCommandLine> commandLine) {
  if (processType.empty()) AppendCoreSwitches(commandLine, m_bForceUnitScale, false, false);
}

void CKelClientAppRenderer::OnRenderThreadCreated(CefRefPtr<CefListValue> extraInfo) {
  std::vector<std::string> entries;
  // List order is kept, and an entry that is not a string is read as empty, so later entries keep
  // their positions.
  for (size_t i = 0; i < extraInfo->GetSize(); ++i)
    entries.push_back(extraInfo->GetString(i).ToString());
  GetRendererProperties().StoreStartupProperties(entries);
}

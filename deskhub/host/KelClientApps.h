// The client apps of the core's subprocesses (renderer and other processes) and the
// switches every process kind shares. The browser process's app, which carries the
// manager's start-up properties into every renderer, is the manager's
// (manager/KelClientAppBrowser.h).
#pragma once

#include "bridge/ClientApp.h"

#include <map>
#include <vector>
#include <string>

// GPU and colour options of a process, read from the manager's parameters.
class CAppSettings {
 public:
  explicit CAppSettings(const std::map<std::string, std::string>& parameters);
  // "--disable-gpu", "--disable-accelerated-2d-canvas" with "--disable-d3d11", and
  // "--force-color-profile", as the options say.
  void AppendSwitches(CefRefPtr<CefCommandLine> commandLine) const;

  // The switches of a process the core starts: these options, the core's fixed
  // switches, "--force-device-scale-factor=1" when forceUnitScale, and for the
  // browser process its product version and, with debugInfo, the debugging port.
  void AppendCoreSwitches(CefRefPtr<CefCommandLine> commandLine, bool forceUnitScale,
                          bool browserApp, bool debugInfo) const;

  bool gpuEnabled = true;
  bool canvasGpuEnabled = true;
  std::string colorProfile = "srgb";
};

// forceUnitScale: the browser process's DPI decision, which the subprocesses take
// from their start-up and never decide themselves.
class CKelClientAppOther : public client::ClientAppOther, public CAppSettings {
 public:
  explicit CKelClientAppOther(const std::map<std::string, std::string>& parameters,
                              bool forceUnitScale = false);
  void OnBeforeCommandLineProcessing(const CefString& processType,
                                     CefRefPtr<CefCommandLine> commandLine) override;

 private:
  bool m_bForceUnitScale;
};

class CKelClientAppRenderer : public client::ClientAppRenderer, public CAppSettings {
 public:
  explicit CKelClientAppRenderer(const std::map<std::string, std::string>& parameters,
                                 bool forceUnitScale = false);
  void OnBeforeCommandLineProcessing(const CefString& processType,
                                     CefRefPtr<CefCommandLine> commandLine) override;
  // Stores the start-up properties in the renderer's property store; the delegates
  // are not told.
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extraInfo) override;

 private:
  bool m_bForceUnitScale;
};

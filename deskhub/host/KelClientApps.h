// The core's three client apps: browser, renderer and other processes. They add
// the core's switches to the browser process's command line and carry the
// manager's start-up properties into every renderer.
#pragma once

#include "ClientApp.h"

#include <map>
#include <string>

class CKelApplicationManager;

// GPU and colour options of a process, read from the manager's parameters.
class CAppSettings {
 public:
  explicit CAppSettings(const std::map<std::string, std::string>& parameters);
  // "--disable-gpu", "--disable-accelerated-2d-canvas" with "--disable-d3d11", and
  // "--force-color-profile", as the options say.
  void AppendSwitches(CefRefPtr<CefCommandLine> commandLine) const;

  bool gpuEnabled = true;
  bool canvasGpuEnabled = true;
  std::string colorProfile = "srgb";
};

class CKelClientAppBrowser : public client::ClientAppBrowser, public CAppSettings {
 public:
  // manager is not owned; it outlives the app.
  CKelClientAppBrowser(const std::map<std::string, std::string>& parameters,
                       CKelApplicationManager* manager);
  void OnBeforeCommandLineProcessing(const CefString& processType,
                                     CefRefPtr<CefCommandLine> commandLine) override;
  // IO thread, once per new renderer: appends the manager's start-up properties.
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extraInfo) override;

 private:
  CKelApplicationManager* m_pManager;
};

class CKelClientAppOther : public client::ClientAppOther, public CAppSettings {
 public:
  explicit CKelClientAppOther(const std::map<std::string, std::string>& parameters);
  void OnBeforeCommandLineProcessing(const CefString& processType,
                                     CefRefPtr<CefCommandLine> commandLine) override;
};

class CKelClientAppRenderer : public client::ClientAppRenderer, public CAppSettings {
 public:
  explicit CKelClientAppRenderer(const std::map<std::string, std::string>& parameters);
  void OnBeforeCommandLineProcessing(const CefString& processType,
                                     CefRefPtr<CefCommandLine> commandLine) override;
  // Stores the start-up properties in the renderer's property store; the delegates
  // are not told.
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extraInfo) override;
};

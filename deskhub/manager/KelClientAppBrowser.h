// The browser process's client app: adds the core's switches to the browser's
// command line and carries the manager's start-up properties into every renderer.
//
// Threads: the host's main thread, but for OnRenderProcessThreadCreated (the browser's
// IO thread).
#pragma once

#include "host/KelClientApps.h"

#include <map>
#include <string>

class CKelApplicationManager;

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

// Whether the processes force a device scale of 1: the system does not scale
// windows and the process has a DPI checker that scales them itself.
bool ForceUnitDeviceScale();

// The browser process's main context: what the process command line says about the
// browser shell, and the start and stop of the browser framework. One at a time per
// process; created by CApplicationCEF::Init_CEF, main thread only.
#pragma once

#include <cef/cef_app.h>
#include <cef/cef_client.h>

#include "RootWindowManager.h"

#include <memory>
#include <string>

namespace client {

// Per-browser settings the context fills in.
struct BrowserSettings {
  int windowless_frame_rate = 0;
};

struct OffscreenSettings {
  bool transparentPainting = false;
  bool showUpdateRect = false;
  cef_color_t backgroundColor = 0;
};

class MainContext {
 public:
  // The registered context, or null.
  static MainContext* Get();

  virtual std::string ConsoleLogFile() = 0;
  virtual std::string DownloadFilePath(const std::string& fileName) = 0;
  virtual std::string WorkingFolder() = 0;
  virtual std::string StartUrl() = 0;
  virtual cef_color_t BackgroundArgb() = 0;
  virtual void FillSettings(CefSettings& settings) = 0;
  virtual void FillBrowserSettings(BrowserSettings& settings) = 0;
  virtual void FillOffscreenSettings(OffscreenSettings& settings) = 0;
  virtual RootWindowManager* WindowManager() = 0;

 protected:
  MainContext();
  virtual ~MainContext();
};

class MainContextImpl : public MainContext {
 public:
  MainContextImpl(CefRefPtr<CefCommandLine> commandLine, bool terminateWhenAllWindowsClosed);
  ~MainContextImpl() override;

  std::string ConsoleLogFile() override;
  std::string DownloadFilePath(const std::string& fileName) override;
  std::string WorkingFolder() override;
  std::string StartUrl() override { return start_url_; }
  cef_color_t BackgroundArgb() override { return background_color_; }
  void FillSettings(CefSettings& settings) override;
  void FillBrowserSettings(BrowserSettings& settings) override;
  void FillOffscreenSettings(OffscreenSettings& settings) override;
  RootWindowManager* WindowManager() override { return root_window_manager_.get(); }

  // CefInitialize; on success makes the root window manager. Main thread.
  bool StartFramework(const CefMainArgs& args, const CefSettings& settings,
                      CefRefPtr<CefApp> application, void* windowsSandboxInfo);
  // Drops the root window manager and shuts the framework down.
  void StopFramework();

  bool initialized() const { return initialized_; }
  bool shutdown() const { return shutdown_; }

 private:
  CefRefPtr<CefCommandLine> command_line_;
  bool terminate_when_all_windows_closed_;
  bool initialized_ = false;
  bool shutdown_ = false;
  std::string start_url_;
  cef_color_t background_color_;
  std::unique_ptr<RootWindowManager> root_window_manager_;
};

}  // namespace client

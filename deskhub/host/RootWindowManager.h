// The shell's root windows: developer-tools windows and the windows opened from them.
// Keeps every open root window until it is destroyed, and the hidden window popups
// are made in before their own window exists.
//
// Threads: made and destroyed on the host's main thread. OpenPopupRootWindow runs on
// the calling thread; adding to the set, closing and RootWindowDestroyed run on the
// main thread (the others re-post themselves there). Fails silently: a window that
// cannot be made is reported by the framework's fatal log.
#pragma once

#include "RootWindow.h"

#include <cef/cef_command_line.h>
#include <cef/cef_request_context.h>

#include <win/windef.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace client {

// One invisible top-level window per manager, parent of popup browsers until their
// root window exists. Made with the manager, on the main thread.
class HiddenParentWindow {
 public:
  ~HiddenParentWindow();
  // Any thread: the newest live manager's window, null before one exists.
  static HWND GetWindowHandle();
  // Main thread; answers null when the window cannot be made.
  HWND Make();

 private:
  HWND hwnd_ = nullptr;
};

// The request-context handler of normal root windows: the context's own cookie
// manager; a blocked PDF plugin is allowed. UI thread.
class ClientRequestContextHandler : public CefRequestContextHandler {
 public:
  bool OnBeforePluginLoad(const CefString& mimeType, const CefString& pluginUrl,
                          const CefString& topOriginUrl, CefRefPtr<CefWebPluginInfo> pluginInfo,
                          cef_plugin_policy_t* pluginPolicy) override;
};

class RootWindowManager : public RootWindow::Delegate {
 public:
  // Reads "request-context-per-browser" and "request-context-shared-cache" from
  // commandLine (the process's global one when null).
  explicit RootWindowManager(bool terminateWhenAllWindowsClosed,
                             CefRefPtr<CefCommandLine> commandLine = nullptr);
  ~RootWindowManager() override;
  bool terminate_when_all_windows_closed() const { return terminate_; }

  // A root window with controls browsing url (the main context's start address when
  // empty); null when the host's main thread cannot be reached.
  CefRefPtr<RootWindow> OpenRootWindow(bool withControls, bool withOsr, const CefRect& bounds,
                                       const std::string& url);
  // Prepares windowInfo and client for a browser the framework makes.
  CefRefPtr<RootWindow> OpenPopupRootWindow(bool withControls, bool withOsr,
                                            const CefPopupFeatures& features,
                                            CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                                            CefBrowserSettings& settings);
  void CloseAllWindows(bool force);
  // Main thread: the open root windows, in the set's order.
  size_t WindowCount() const { return root_windows_.size(); }
  std::vector<CefRefPtr<RootWindow>> Windows() const;

  // RootWindow::Delegate
  // Main thread. Per browser: a new context, its cache folder the "cache-path" switch
  // (unless the cache is shared, followed by the seconds since 1970 and, when that
  // folder exists, "_1", "_2"...: a new folder each time); else one context shared by
  // every normal root window, made from the global one on first use.
  CefRefPtr<CefRequestContext> RequestContextFor(RootWindow*) override;
  // The shell's test pages are not part of the system.
  void RunTestCommand(RootWindow*, int) override {}
  void ExitAll(RootWindow*) override { CloseAllWindows(false); }
  void RootWindowDestroyed(RootWindow* window) override;

  // The clock of per-browser cache folders, in seconds since 1970 (tests fix it).
  void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

 private:
  void AddRootWindow(CefRefPtr<RootWindow> window);
  // Makes a new folder named base plus the clock's second (and "_1" to "_999" when
  // taken); empty (the context keeps its cookies in memory) when none can be made.
  std::string ClaimBrowserFolder(const std::string& base);

  const bool terminate_;
  bool request_context_per_browser_ = false;
  bool request_context_shared_cache_ = false;
  CefRefPtr<CefCommandLine> command_line_;
  std::function<int64_t()> clock_;
  std::map<RootWindow*, CefRefPtr<RootWindow>> root_windows_;  // main thread
  HiddenParentWindow hidden_parent_;
  CefRefPtr<CefRequestContext> shared_request_context_;  // main thread
};

}  // namespace client

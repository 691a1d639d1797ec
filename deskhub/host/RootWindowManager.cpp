/*
 * Keeps the set of open root windows, gives their browsers request contexts and supplies the
 * hidden parent window for popups. OpenRootWindow and OpenPopupRootWindow create a window,
 * initialise it with this manager as its delegate and add it to root_windows_. RootWindowDestroyed
 * takes it out again and, when terminate_ is set, quits the message loop after the last one.
 * AddRootWindow and CloseAllWindows route their work to the main thread, while RootWindowDestroyed
 * relies on being called there.
 */
#include "RootWindowManager.h"

#include <win/winuser.h>

#include "ClientHandler.h"
#include "MainContext.h"
#include "MainMessageLoop.h"

#include <atomic>
#include <ctime>
#include <filesystem>
#include <vector>

namespace client {
namespace {

constexpr wchar_t kHiddenClass[] = L"Client_TempWindow";
// Atomic because popups read it on the framework's UI thread while the main thread may set or
// clear it.
std::atomic<HWND> g_hidden_parent{nullptr};
constexpr DWORD kHiddenStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr int kMaxFolderTries = 1000;

}  // namespace

HiddenParentWindow::~HiddenParentWindow() {
  if (!hwnd_) return;
  // A newer manager's window stays the current one.
  HWND own = hwnd_;
  // Clears the global if it still holds this window. On a mismatch the exchange writes the newer
  // handle into own, which is why hwnd_ is what gets destroyed below.
  g_hidden_parent.compare_exchange_strong(own, nullptr);
  DestroyWindow(hwnd_);
}

HWND HiddenParentWindow::Make() {
  if (hwnd_) return hwnd_;
  static std::atomic<bool> registered{false};
  if (!registered.exchange(true)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = kHiddenClass;
    RegisterClassExW(&wc);
  }
  hwnd_ = CreateWindowExW(0, kHiddenClass, L"", kHiddenStyle, 0, 0, 1, 1, nullptr, nullptr,
                          nullptr, nullptr);
  g_hidden_parent = hwnd_;
  return hwnd_;
}

HWND HiddenParentWindow::GetWindowHandle() {
  return g_hidden_parent;
}

bool ClientRequestContextHandler::OnBeforePluginLoad(const CefString& mimeType, const CefString&,
                                                     const CefString&, CefRefPtr<CefWebPluginInfo>,
                                                     cef_plugin_policy_t* pluginPolicy) {
  // The PDF viewer plugin is never blocked; everything else is the framework's.
  if (!pluginPolicy || *pluginPolicy == PLUGIN_POLICY_ALLOW || mimeType != CefString("application/pdf"))
    return false;
  *pluginPolicy = PLUGIN_POLICY_ALLOW;
  return true;
}

// A null commandLine falls back to the process's global one, as when
// MainContextImpl::StartFramework makes the manager.
RootWindowManager::RootWindowManager(bool terminateWhenAllWindowsClosed,
                                     CefRefPtr<CefCommandLine> commandLine)
    : terminate_(terminateWhenAllWindowsClosed),
      command_line_(commandLine ? commandLine : CefCommandLine::GetGlobalCommandLine()),
      clock_([] { return static_cast<int64_t>(std::time(nullptr)); }) {
  // Popups arrive on the framework's UI thread, where no window may be made for the
  // main thread: the parent they are made in exists before the first one.
  hidden_parent_.Make();
  request_context_per_browser_ = command_line_->HasSwitch("request-context-per-browser");
  request_context_shared_cache_ = command_line_->HasSwitch("request-context-shared-cache");
}

RootWindowManager::~RootWindowManager() {
  shared_request_context_ = nullptr;
}

CefRefPtr<CefRequestContext> RootWindowManager::RequestContextFor(RootWindow*) {
  if (request_context_per_browser_) {
    CefRequestContextSettings settings;
    if (command_line_->HasSwitch("cache-path")) {
      const std::string path = command_line_->GetSwitchValue("cache-path").ToString();
      // Without a shared cache every browser keeps its own storage.
      settings.cache_path = request_context_shared_cache_ ? path : ClaimBrowserFolder(path);
    }
    return CefRequestContext::CreateContext(settings, new ClientRequestContextHandler());
  }
  // The first call derives the shared context from the global one; later calls return the same
  // object.
  if (!shared_request_context_)
    shared_request_context_ = CefRequestContext::CreateContext(
        CefRequestContext::GetGlobalContext(), new ClientRequestContextHandler());
  return shared_request_context_;
}

// With base /data/cache and a clock of 1700000000 the first try is /data/cache1700000000, then the
// same with _1, up to _999. The number is joined without a separator, so the folder lies beside
// base unless base ends in a slash.
std::string RootWindowManager::ClaimBrowserFolder(const std::string& base) {
  namespace fs = std::filesystem;
  const std::string stem = base + std::to_string(clock_());
  std::error_code error;
  // create_directory below makes just the last level, so the parents come first.
  fs::create_directories(fs::path(stem).parent_path(), error);
  // Made here, so a folder another browser (or an earlier run) has is never handed out.
  for (int n = 0; n < kMaxFolderTries; ++n) {
    const std::string folder = n == 0 ? stem : stem + "_" + std::to_string(n);
    // False for an existing folder and for an error alike; both lead to the next suffix.
    if (fs::create_directory(fs::path(folder), error)) return folder;
  }
  return std::string();  // kept in memory rather than shared
}

void RootWindowManager::AddRootWindow(CefRefPtr<RootWindow> window) {
  // The lambda's copy keeps the window alive until it is in the map.
  ClientHandler::RunOnMainThread([this, window] { root_windows_[window.get()] = window; });
}

CefRefPtr<RootWindow> RootWindowManager::OpenRootWindow(bool withControls, bool withOsr,
                                                        const CefRect& bounds,
                                                        const std::string& url) {
  CefRefPtr<RootWindow> window = RootWindow::Create();
  MainContext* context = MainContext::Get();
  const std::string address = url.empty() && context ? context->StartUrl() : url;
  // The window may call RequestContextFor before it is in the map, which works because that method
  // ignores its argument.
  window->Initialize(this, withControls, withOsr, bounds, CefBrowserSettings(), address);
  AddRootWindow(window);
  return window;
}

CefRefPtr<RootWindow> RootWindowManager::OpenPopupRootWindow(
    bool withControls, bool withOsr, const CefPopupFeatures& features, CefWindowInfo& windowInfo,
    CefRefPtr<CefClient>& client, CefBrowserSettings& settings) {
  CefRefPtr<RootWindow> window = RootWindow::Create();
  // windowInfo, client and settings are prepared before this returns, for the framework to use;
  // adding the window to the map may happen later on the main thread.
  window->InitializeAsPopup(this, withControls, withOsr, features, windowInfo, client, settings);
  AddRootWindow(window);
  return window;
}

std::vector<CefRefPtr<RootWindow>> RootWindowManager::Windows() const {
  std::vector<CefRefPtr<RootWindow>> windows;
  for (const auto& entry : root_windows_) windows.push_back(entry.second);
  return windows;
}

void RootWindowManager::CloseAllWindows(bool force) {
  ClientHandler::RunOnMainThread([this, force] {
    // Windows returns a copy, because a forced Close can lead to RootWindowDestroyed, which erases
    // from the map during this loop.
    for (CefRefPtr<RootWindow>& window : Windows()) window->Close(force);
  });
}

void RootWindowManager::RootWindowDestroyed(RootWindow* window) {
  // Released after the erase: the window may be going with its last reference.
  CefRefPtr<RootWindow> gone;
  auto found = root_windows_.find(window);
  // A window not in the map is ignored, so a repeated report cannot quit the loop a second time.
  if (found == root_windows_.end()) return;
  gone = found->second;
  root_windows_.erase(found);
  if (terminate_ && root_windows_.empty())
    if (MainMessageLoop* loop = MainMessageLoop::Get()) loop->QuitLoop();
}

}  // namespace client

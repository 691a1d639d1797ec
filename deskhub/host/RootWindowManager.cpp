#include "RootWindowManager.h"

#include <win/winuser.h>

#include "ClientHandler.h"
#include "MainContext.h"
#include "MainMessageLoop.h"

#include <atomic>
#include <ctime>
#include <vector>

namespace client {
namespace {

constexpr wchar_t kHiddenClass[] = L"Client_TempWindow";
std::atomic<HWND> g_hidden_parent{nullptr};
constexpr DWORD kHiddenStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

}  // namespace

HiddenParentWindow::~HiddenParentWindow() {
  if (!hwnd_) return;
  g_hidden_parent = nullptr;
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

RootWindowManager::RootWindowManager(bool terminateWhenAllWindowsClosed,
                                     CefRefPtr<CefCommandLine> commandLine)
    : terminate_(terminateWhenAllWindowsClosed),
      command_line_(commandLine ? commandLine : CefCommandLine::GetGlobalCommandLine()),
      clock_([] { return static_cast<int64_t>(std::time(nullptr)); }) {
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
      std::string path = command_line_->GetSwitchValue("cache-path").ToString();
      // Without a shared cache every browser keeps its own storage.
      if (!request_context_shared_cache_) path += std::to_string(clock_());
      settings.cache_path = path;
    }
    return CefRequestContext::CreateContext(settings, new ClientRequestContextHandler());
  }
  if (!shared_request_context_)
    shared_request_context_ = CefRequestContext::CreateContext(
        CefRequestContext::GetGlobalContext(), new ClientRequestContextHandler());
  return shared_request_context_;
}

void RootWindowManager::AddRootWindow(CefRefPtr<RootWindow> window) {
  ClientHandler::RunOnMainThread([this, window] { root_windows_[window.get()] = window; });
}

CefRefPtr<RootWindow> RootWindowManager::OpenRootWindow(bool withControls, bool withOsr,
                                                        const CefRect& bounds,
                                                        const std::string& url) {
  CefRefPtr<RootWindow> window = RootWindow::Create();
  MainContext* context = MainContext::Get();
  const std::string address = url.empty() && context ? context->StartUrl() : url;
  window->Initialize(this, withControls, withOsr, bounds, CefBrowserSettings(), address);
  AddRootWindow(window);
  return window;
}

CefRefPtr<RootWindow> RootWindowManager::OpenPopupRootWindow(
    bool withControls, bool withOsr, const CefPopupFeatures& features, CefWindowInfo& windowInfo,
    CefRefPtr<CefClient>& client, CefBrowserSettings& settings) {
  // The hidden parent is made on the main thread the first time a popup needs it.
  if (!HiddenParentWindow::GetWindowHandle()) {
    MainMessageLoop* loop = MainMessageLoop::Get();
    if (!loop || loop->IsLoopThread()) hidden_parent_.Make();
  }
  CefRefPtr<RootWindow> window = RootWindow::Create();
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
    for (CefRefPtr<RootWindow>& window : Windows()) window->Close(force);
  });
}

void RootWindowManager::RootWindowDestroyed(RootWindow* window) {
  // Released after the erase: the window may be going with its last reference.
  CefRefPtr<RootWindow> gone;
  auto found = root_windows_.find(window);
  if (found == root_windows_.end()) return;
  gone = found->second;
  root_windows_.erase(found);
  if (terminate_ && root_windows_.empty())
    if (MainMessageLoop* loop = MainMessageLoop::Get()) loop->QuitLoop();
}

}  // namespace client

#include "RootWindowManager.h"

#include <win/winuser.h>

#include "ClientHandler.h"
#include "MainContext.h"
#include "MainMessageLoop.h"

#include <atomic>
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

RootWindowManager::RootWindowManager(bool terminateWhenAllWindowsClosed)
    : terminate_(terminateWhenAllWindowsClosed) {}

RootWindowManager::~RootWindowManager() = default;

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

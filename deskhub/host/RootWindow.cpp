/*
 * Implements a top-level window that owns one browser, and ties the two lifetimes together.
 * Initialize leads to a window first and then a child browser in it; InitializeAsPopup just
 * prepares the browser, and BrowserCreated makes the window later. An unforced close goes through
 * WndProc, where TryClose asks the browser first and the window is destroyed when there is nothing
 * left to ask. OnNcDestroy and BrowserWindowGone may come in either order; the one that finds the
 * other already done tells the delegate.
 */
#include "RootWindow.h"

#include <cef/cef_thread_rules.h>

#include <win/winuser.h>

#include "MainContext.h"
#include "MainMessageLoop.h"
#include "RootWindowManager.h"

#include <atomic>

namespace client {
namespace {

constexpr wchar_t kWindowClass[] = L"KELDocumentEditor_debug";

bool RegisterRootWindowClass(WNDPROC proc) {
  static std::atomic<bool> registered{false};
  // The exchange lets one caller register the class; later callers skip it, since registering an
  // existing class again would fail.
  if (registered.exchange(true)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = proc;
  wc.lpszClassName = kWindowClass;
  return RegisterClassExW(&wc) != 0;
}

class RootWindowWin : public RootWindow, public BrowserWindow::Delegate {
 public:
  ~RootWindowWin() override = default;

  void Initialize(RootWindow::Delegate* delegate, bool withControls, bool withOsr,
                  const CefRect& bounds, const CefBrowserSettings& settings,
                  const std::string& url) override {
    delegate_ = delegate;
    with_controls_ = withControls;
    with_osr_ = withOsr;
    start_ = bounds;
    browser_window_ = std::make_unique<BrowserWindowStdWin>(this, url);
    // The call may run after the caller has let go of the window, so the lambda holds a reference
    // and its own copy of settings.
    CefRefPtr<RootWindowWin> self(this);
    RunOnMain([self, settings] { self->CreateRootWindow(settings); });
  }

  void InitializeAsPopup(RootWindow::Delegate* delegate, bool withControls, bool withOsr,
                         const CefPopupFeatures& features, CefWindowInfo& windowInfo,
                         CefRefPtr<CefClient>& client, CefBrowserSettings& settings) override {
    delegate_ = delegate;
    with_controls_ = withControls;
    with_osr_ = withOsr;
    is_popup_ = true;
    // A feature that is not set keeps the rectangle's default: a popup with just a width of 400
    // starts as 0, 0, 400, 0.
    if (features.xSet) start_.x = features.x;
    if (features.ySet) start_.y = features.y;
    if (features.widthSet) start_.width = features.width;
    if (features.heightSet) start_.height = features.height;
    browser_window_ = std::make_unique<BrowserWindowStdWin>(this, std::string());
    browser_window_->PreparePopup(HiddenParentWindow::GetWindowHandle(), windowInfo, client,
                                  settings);
  }

  void Close(bool force) override {
    if (!hwnd_) return;
    // The forced path bypasses WM_CLOSE, so TryClose is not consulted; the other path posts the
    // message and returns before it is handled.
    if (force) {
      DestroyWindow(hwnd_);
    } else {
      PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    }
  }

  CefRefPtr<CefBrowser> GetBrowser() override {
    return browser_window_ ? browser_window_->GetBrowser() : nullptr;
  }
  HWND GetWindowHandle() override { return hwnd_; }
  std::wstring GetTitle() override { return title_; }

  // BrowserWindow::Delegate
  void BrowserCreated(CefRefPtr<CefBrowser>) override {
    // A popup's window comes with its browser; the browser stays in the hidden parent's
    // place here, since this layer moves no browser windows.
    if (is_popup_) CreateRootWindow(CefBrowserSettings());
  }
  void BrowserWindowGone() override {
    browser_window_.reset();
    // DestroyWindow runs OnNcDestroy before it returns. browser_destroyed_ is still false then, so
    // OnNcDestroy stays silent and the check below tells the delegate once; setting the flag
    // before Close would report twice.
    if (hwnd_) Close(true);
    browser_destroyed_ = true;
    if (window_destroyed_ && delegate_) delegate_->RootWindowDestroyed(this);
  }
  void AddressChanged(const std::string& url) override { address_ = url; }
  void TitleChanged(const std::string& title) override {
    title_ = std::wstring(CefString(title).ToWString());
  }
  void FullscreenChanged(bool) override {}
  void LoadingStateChanged(bool, bool, bool) override {}
  void DraggableRegionsChanged(const std::vector<CefDraggableRegion>&) override {}

 private:
  static void RunOnMain(std::function<void()> f) { ClientHandler::RunOnMainThread(std::move(f)); }

  void CreateRootWindow(const CefBrowserSettings& settings) {
    if (hwnd_ || !RegisterRootWindowClass(WndProc)) return;
    hwnd_ = CreateWindowExW(0, kWindowClass, kWindowClass, 0, start_.x, start_.y, start_.width,
                            start_.height, nullptr, nullptr, nullptr, nullptr);
    if (!hwnd_) return;
    // Messages sent while CreateWindowExW runs come before this line; WndProc finds no object for
    // them and uses the default procedure.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The window keeps itself until it is destroyed; the manager's set keeps it too.
    self_ = this;
    // A popup's browser exists already. Otherwise the child is placed relative to the window:
    // start_ of 100, 50, 800, 600 gives 0, 0, 800, 600.
    if (!is_popup_ && browser_window_) {
      CefRefPtr<CefRequestContext> context = delegate_ ? delegate_->RequestContextFor(this) : nullptr;
      browser_window_->CreateChildBrowser(hwnd_, CefRect{0, 0, start_.width, start_.height},
                                          settings, context);
    }
  }

  // True when the browser was asked to close first and the window stays for now.
  bool TryClose() {
    // False lets WM_CLOSE destroy the window, as there is no browser to ask or its closing has
    // begun. The unforced CloseBrowser below lets the page's beforeunload handlers object.
    if (!browser_window_ || browser_window_->IsClosing()) return false;
    CefRefPtr<CefBrowser> browser = browser_window_->GetBrowser();
    if (!browser || !browser->GetHost()) return false;
    browser->GetHost()->CloseBrowser(false);
    return true;
  }

  void OnNcDestroy() {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
    window_destroyed_ = true;
    // self_ must still be set here, since RootWindowDestroyed drops the manager's reference while
    // this object is in use.
    if (browser_destroyed_ && delegate_) delegate_->RootWindowDestroyed(this);
    // The window's own reference goes last: this may be the end of the object.
    CefRefPtr<RootWindow> self = std::move(self_);
  }

  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<RootWindowWin*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
      case WM_CLOSE:
        if (self->TryClose()) return 0;
        // What the default procedure does with a close: the window goes.
        DestroyWindow(hwnd);
        return 0;
      case WM_NCDESTROY:
        self->OnNcDestroy();
        return 0;
      default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
  }

  // Not owned; it has to outlive this window's calls to it.
  RootWindow::Delegate* delegate_ = nullptr;
  bool with_controls_ = false, with_osr_ = false, is_popup_ = false;
  CefRect start_;
  std::unique_ptr<BrowserWindow> browser_window_;
  HWND hwnd_ = nullptr;
  std::wstring title_ = kWindowClass;
  std::string address_;
  bool window_destroyed_ = false, browser_destroyed_ = false;
  CefRefPtr<RootWindow> self_;  // held from the window's creation to its destruction
};

}  // namespace

CefRefPtr<RootWindow> RootWindow::Create() {
  return new RootWindowWin();
}

}  // namespace client

/*
 * Builds and tears down a top-level window around one browser. A normal window is created first,
 * in a task that Initialize posts to the main thread, and its child browser is then made inside
 * it. A popup goes the other way: its browser starts under the hidden parent window, and
 * BrowserCreated makes the top-level window and attaches the browser to it. The end has two
 * halves, the window's destruction and the browser's end, which may come in either order;
 * window_destroyed_ and browser_destroyed_ record them, and the delegate hears of the end once
 * both are set. A close asked for before the window exists waits in pending_close_.
 */
#include "RootWindowWin.h"

#include <cef/cef_app.h>

#include "MainContext.h"
#include "RootWindowManager.h"
#include "WindowUtil.h"

#include <atomic>

namespace client {
namespace {

// Serves as the class name and also as the window's first title, which stays until TitleChanged
// replaces it.
constexpr wchar_t kWindowClass[] = L"KELDocumentEditor_debug";
constexpr WORD kMenuResource = 109;
constexpr int kButtonWidth = 72;
constexpr int kUrlBarHeight = 24;

// Registers the class once per process: the exchange lets only the first caller through, so a
// procedure passed by a later call is ignored.
void RegisterRootWindowClass(WNDPROC proc) {
  static std::atomic<bool> registered{false};
  if (registered.exchange(true)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = proc;
  // The host executable's icons, cursor and brush have no counterpart here: nothing is drawn.
  wc.lpszMenuName = MAKEINTRESOURCEW(kMenuResource);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);
}

// Per process, measured once on the main thread.
int ButtonWidth() {
  static const int width = ScaleToDevicePixels(kButtonWidth, ScreenScaleFactor());
  return width;
}
int UrlBarHeight() {
  static const int height = ScaleToDevicePixels(kUrlBarHeight, ScreenScaleFactor());
  return height;
}

// For a child window the menu argument carries the control's id. A click on a button reaches
// RootWndProc as WM_COMMAND with that id, so 200 to 203 must stay equal to the command constants
// OnCommand switches on.
HWND MakeControl(HWND parent, LPCWSTR className, LPCWSTR text, DWORD style, int x, int width,
                 int id) {
  return CreateWindowExW(0, className, text, style, x, 0, width, UrlBarHeight(), parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

}  // namespace

// The region starts empty rather than null, so hit tests and CombineRgn have a valid handle before
// the page reports any region. The same handle is kept until the destructor, because subclassed
// child windows hold it as a property.
RootWindowWin::RootWindowWin() : draggable_region_(CreateRectRgn(0, 0, 0, 0)) {}

RootWindowWin::~RootWindowWin() {
  DeleteObject(draggable_region_);
}

void RootWindowWin::Initialize(RootWindow::Delegate* delegate, bool withControls, bool withOsr,
                               const CefRect& bounds, const CefBrowserSettings& settings,
                               const std::string& url) {
  delegate_ = delegate;
  with_controls_ = withControls;
  with_osr_ = withOsr;
  // Turns position and size into edges: bounds of 10, 20, 800 by 600 become 10, 20, 810, 620.
  // Bounds of all zeros leave the rectangle empty, which CreateRootWindow reads as "let the system
  // place it".
  start_rect_ = RECT{bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height};
  browser_window_ = std::make_unique<BrowserWindowStdWin>(this, url);
  initialized_ = true;
  // The reference captured by the task keeps this object alive until the main thread has run it.
  CefRefPtr<RootWindowWin> self(this);
  ClientHandler::RunOnMainThread([self, settings] { self->CreateRootWindow(settings); });
}

void RootWindowWin::InitializeAsPopup(RootWindow::Delegate* delegate, bool withControls,
                                      bool withOsr, const CefPopupFeatures& features,
                                      CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                                      CefBrowserSettings& settings) {
  delegate_ = delegate;
  with_controls_ = withControls;
  with_osr_ = withOsr;
  is_popup_ = true;
  // The edges are filled in this order because right and bottom are counted from left and top: x
  // 100 and width 400 give a right edge of 500. A feature that is not set leaves its edge at 0.
  if (features.xSet) start_rect_.left = features.x;
  if (features.ySet) start_rect_.top = features.y;
  if (features.widthSet) start_rect_.right = start_rect_.left + features.width;
  if (features.heightSet) start_rect_.bottom = start_rect_.top + features.height;
  browser_window_ = std::make_unique<BrowserWindowStdWin>(this, std::string());
  initialized_ = true;
  // No top-level window is made here. The browser is prepared under the hidden parent, and
  // BrowserCreated makes the real window when the browser arrives.
  browser_window_->PreparePopup(HiddenParentWindow::GetWindowHandle(), windowInfo, client,
                                settings);
}

void RootWindowWin::Show(ShowMode mode) {
  CefRefPtr<RootWindowWin> self(this);
  ClientHandler::RunOnMainThread([self, mode] {
    // Tested inside the task, since the window may go between the call and the run. A mode asked
    // for before the window exists is not remembered: CreateRootWindow shows it normally.
    if (!self->hwnd_) return;
    int command = SW_SHOWNORMAL;
    if (mode == ShowMinimized) command = SW_SHOWMINIMIZED;
    if (mode == ShowMaximized) command = SW_SHOWMAXIMIZED;
    ShowWindow(self->hwnd_, command);
    UpdateWindow(self->hwnd_);
  });
}

void RootWindowWin::Hide() {
  CefRefPtr<RootWindowWin> self(this);
  ClientHandler::RunOnMainThread([self] {
    if (self->hwnd_) ShowWindow(self->hwnd_, SW_HIDE);
  });
}

void RootWindowWin::SetBounds(int x, int y, int width, int height) {
  CefRefPtr<RootWindowWin> self(this);
  ClientHandler::RunOnMainThread([self, x, y, width, height] {
    // Here the size is that of the outer window, frame included, while the bounds given to
    // Initialize size the area for the page.
    if (self->hwnd_) SetWindowPos(self->hwnd_, nullptr, x, y, width, height, SWP_NOZORDER);
  });
}

void RootWindowWin::Close(bool force) {
  CefRefPtr<RootWindowWin> self(this);
  ClientHandler::RunOnMainThread([self, force] {
    // Without a window the wish is stored for CreateRootWindow or BrowserCreated to carry out.
    // Force outranks ask in either order: ask then force gives force, and a later ask does not
    // weaken it. After destruction nothing is stored.
    if (!self->hwnd_) {
      if (self->window_destroyed_) return;
      if (force)
        self->pending_close_ = PendingClose::kForce;
      else if (self->pending_close_ == PendingClose::kNone)
        self->pending_close_ = PendingClose::kAsk;
      return;
    }
    // A forced close destroys the window at once; a plain one goes through WM_CLOSE and TryClose,
    // so the page can still object.
    if (force)
      DestroyWindow(self->hwnd_);
    else
      PostMessageW(self->hwnd_, WM_CLOSE, 0, 0);
  });
}

void RootWindowWin::SetDeviceScaleFactor(float factor) {
  if (browser_window_) browser_window_->SetDeviceScaleFactor(factor);
}

// There is no browser window before initialization or after BrowserWindowGone, so the screen's
// factor stands in.
float RootWindowWin::GetDeviceScaleFactor() {
  return browser_window_ ? browser_window_->GetDeviceScaleFactor() : ScreenScaleFactor();
}

CefRefPtr<CefBrowser> RootWindowWin::GetBrowser() {
  return browser_window_ ? browser_window_->GetBrowser() : nullptr;
}

std::wstring RootWindowWin::GetTitle() {
  if (!hwnd_) return std::wstring();
  // The extra character is room for the terminator GetWindowTextW writes; resizing to the returned
  // count drops it again. A title of 4 characters uses a buffer of 5 and ends with length 4.
  std::wstring title(static_cast<size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  title.resize(static_cast<size_t>(GetWindowTextW(hwnd_, &title[0], static_cast<int>(title.size()))));
  return title;
}

void RootWindowWin::CreateRootWindow(const CefBrowserSettings& settings) {
  if (hwnd_) return;
  RegisterRootWindowClass(RootWndProc);
  // The common find dialog reports to its owner through a message registered under this string, so
  // its number is known only at run time and must be there before OnFind opens the dialog.
  find_message_id_ = RegisterWindowMessageW(L"commdlg_FindReplace");
  if (!find_message_id_) KelCheckFailed("find_message_id_", __FILE__, __LINE__);

  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  const RECT& s = start_rect_;
  // One edge other than zero is enough to use the rectangle. Its left and top place the outer
  // frame, while its size is meant for the page, so the frame, the menu (kept only with controls)
  // and the button row are added to it.
  if (s.left || s.top || s.right || s.bottom) {
    RECT window = start_rect_;
    AdjustWindowRectEx(&window, style, with_controls_, 0);
    x = start_rect_.left;
    y = start_rect_.top;
    width = window.right - window.left;
    height = window.bottom - window.top + (with_controls_ ? UrlBarHeight() : 0);
  }
  hwnd_ = CreateWindowExW(0, kWindowClass, kWindowClass, style, x, y, width, height, nullptr,
                          nullptr, nullptr, nullptr);
  if (!hwnd_) KelCheckFailed("hwnd_", __FILE__, __LINE__);
  // From here RootWndProc finds this object. Messages sent during CreateWindowExW still got the
  // default handling, so no LayOut has run yet and the client area is measured by hand below.
  SetWindowUserData(hwnd_, this);
  // The window keeps this object until it is destroyed; the manager's set keeps it too.
  self_ = this;

  RECT area{};
  GetClientRect(hwnd_, &area);
  if (with_controls_)
    CreateControls(&area);
  else
    SetMenu(hwnd_, nullptr);

  // A popup's browser already exists and is moved into this window; a normal window creates its
  // browser here, in the request context the delegate chooses.
  if (browser_window_) {
    const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    if (is_popup_) {
      browser_window_->AttachPopup(hwnd_, area.left, area.top, areaWidth, areaHeight);
    } else {
      CefRefPtr<CefRequestContext> context = delegate_ ? delegate_->RequestContextFor(this) : nullptr;
      browser_window_->CreateChildBrowser(hwnd_, CefRect{area.left, area.top, areaWidth, areaHeight},
                                          settings, context);
    }
  }
  Show(ShowNormal);
  // Replays a close that came too early, now that there is a window for it to act on.
  if (pending_close_ != PendingClose::kNone) Close(pending_close_ == PendingClose::kForce);
}

// Lays the row out from the left and moves the top of browserArea below it. With 72-pixel buttons
// they stand at 0, 72, 144 and 216, and the address bar runs from 288 to the right edge. Every
// control starts disabled until LoadingStateChanged reports a state.
void RootWindowWin::CreateControls(RECT* browserArea) {
  const DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_DISABLED;
  const int w = ButtonWidth();
  back_hwnd_ = MakeControl(hwnd_, L"BUTTON", L"Back", buttonStyle, 0, w, 200);
  if (!back_hwnd_) KelCheckFailed("back_hwnd_", __FILE__, __LINE__);
  forward_hwnd_ = MakeControl(hwnd_, L"BUTTON", L"Forward", buttonStyle, w, w, 201);
  if (!forward_hwnd_) KelCheckFailed("forward_hwnd_", __FILE__, __LINE__);
  reload_hwnd_ = MakeControl(hwnd_, L"BUTTON", L"Reload", buttonStyle, 2 * w, w, 202);
  if (!reload_hwnd_) KelCheckFailed("reload_hwnd_", __FILE__, __LINE__);
  stop_hwnd_ = MakeControl(hwnd_, L"BUTTON", L"Stop", buttonStyle, 3 * w, w, 203);
  if (!stop_hwnd_) KelCheckFailed("stop_hwnd_", __FILE__, __LINE__);
  const int x = 4 * w;
  edit_hwnd_ = MakeControl(hwnd_, L"EDIT", nullptr,
                           buttonStyle | WS_BORDER | ES_AUTOHSCROLL | ES_AUTOVSCROLL, x,
                           browserArea->right - x, 0);
  if (!edit_hwnd_) KelCheckFailed("edit_hwnd_", __FILE__, __LINE__);
  // The controls' font is left to the control: this layer draws no text.
  edit_wndproc_old_ = ReplaceWindowProcedure(edit_hwnd_, AddressBarWndProc);
  // AddressBarWndProc reaches this object through the user data; until it is set, the procedure
  // gives messages the default handling.
  SetWindowUserData(edit_hwnd_, this);
  browserArea->top += UrlBarHeight();
}

// Runs on WM_SIZE and again from BrowserCreated, because a browser that arrives later has not been
// placed by earlier size messages. A minimized window only hides its browser.
void RootWindowWin::LayOut(bool minimized) {
  if (browser_window_ && minimized) {
    browser_window_->Hide();
    return;
  }
  if (browser_window_) browser_window_->Show();
  RECT rect{};
  GetClientRect(hwnd_, &rect);
  if (!with_controls_) {
    if (browser_window_) browser_window_->SetBounds(0, 0, rect.right, rect.bottom);
    return;
  }
  if (!edit_hwnd_) return;
  rect.top += UrlBarHeight();
  const int x = rect.left + 4 * ButtonWidth();
  HWND browserHwnd = browser_window_ ? browser_window_->GetWindowHandle() : nullptr;
  // Until the browser has a window of its own, only the address bar is stretched.
  if (!browserHwnd) {
    SetWindowPos(edit_hwnd_, nullptr, x, 0, rect.right - x, UrlBarHeight(), SWP_NOZORDER);
    return;
  }
  // Moves both windows in one step. Each call may return a different handle, so the result must be
  // carried into the next one. In a client area of 1000 by 700, with 72 by 24 buttons, the address
  // bar gets 712 by 24 at x 288 and the browser 1000 by 676 at y 24.
  HDWP positions = BeginDeferWindowPos(2);
  positions = DeferWindowPos(positions, edit_hwnd_, nullptr, x, 0, rect.right - x, UrlBarHeight(),
                             SWP_NOZORDER);
  positions = DeferWindowPos(positions, browserHwnd, nullptr, rect.left, rect.top,
                             rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER);
  EndDeferWindowPos(positions);
}

// True means the browser has been asked to close and WM_CLOSE must stop there. Once the browser is
// closing, or when there is none, the answer is false and the default procedure destroys the
// window.
bool RootWindowWin::TryClose() {
  if (!browser_window_ || browser_window_->IsClosing()) return false;
  CefRefPtr<CefBrowser> browser = browser_window_->GetBrowser();
  if (!browser || !browser->GetHost()) return false;
  browser->GetHost()->CloseBrowser(false);
  return true;
}

void RootWindowWin::OnNcDestroy() {
  SetWindowUserData(hwnd_, nullptr);
  hwnd_ = nullptr;
  // The address bar is missing here because its own procedure clears edit_hwnd_ when that control
  // is destroyed. window_destroyed_ must be set before the browser is closed below, as
  // BrowserWindowGone tests it to complete the end.
  back_hwnd_ = forward_hwnd_ = reload_hwnd_ = stop_hwnd_ = nullptr;
  window_destroyed_ = true;
  // Destroyed around a browser still open (a forced close): the browser goes with its
  // window, and its end completes this one's.
  if (!browser_destroyed_)
    if (CefRefPtr<CefBrowser> browser = GetBrowser()) browser->GetHost()->CloseBrowser(true);
  if (browser_destroyed_ && delegate_) delegate_->RootWindowDestroyed(this);
  // The window's own reference goes last: this may be the end of the object.
  CefRefPtr<RootWindow> self = std::move(self_);
}

void RootWindowWin::BrowserCreated(CefRefPtr<CefBrowser> browser) {
  // Closed before its browser came: nothing holds that browser, so it goes at once, and
  // its end completes the window's (a popup's window is never made then).
  if (window_destroyed_ || (is_popup_ && pending_close_ != PendingClose::kNone)) {
    window_destroyed_ = true;
    if (browser && browser->GetHost()) browser->GetHost()->CloseBrowser(true);
    return;
  }
  // A popup gets its window only now; a normal window is laid out again to give the new browser
  // its place.
  if (is_popup_)
    CreateRootWindow(CefBrowserSettings());
  else if (hwnd_)
    LayOut(false);
}

// DestroyWindow runs OnNcDestroy before it returns, and that drops the window's own reference, so
// keep holds the object until the end. browser_destroyed_ is set only afterwards: OnNcDestroy then
// still sees it false, and the delegate is told once, from here.
void RootWindowWin::BrowserWindowGone() {
  CefRefPtr<RootWindowWin> keep(this);
  browser_window_.reset();
  if (hwnd_) DestroyWindow(hwnd_);
  browser_destroyed_ = true;
  if (window_destroyed_ && delegate_) delegate_->RootWindowDestroyed(this);
}

void RootWindowWin::AddressChanged(const std::string& url) {
  if (edit_hwnd_) SetWindowTextW(edit_hwnd_, CefString(url).ToWString().c_str());
}

void RootWindowWin::TitleChanged(const std::string& title) {
  if (hwnd_) SetWindowTextW(hwnd_, CefString(title).ToWString().c_str());
}

void RootWindowWin::FullscreenChanged(bool fullscreen) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  if (!browser || !browser->GetHost()) return;
  HWND root = GetAncestor(browser->GetHost()->GetWindowHandle(), GA_ROOT);
  if (!root) return;
  if (fullscreen && !IsZoomed(root))
    ShowWindow(root, SW_MAXIMIZE);
  else
    ShowWindow(root, SW_RESTORE);
}

void RootWindowWin::LoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward) {
  // The four buttons are made and cleared together, so testing one covers them all; the address
  // bar is tested separately because it is cleared on its own. Reload and Stop are opposites:
  // while a page loads, only Stop can be pressed.
  if (!with_controls_ || !back_hwnd_) return;
  EnableWindow(back_hwnd_, canGoBack);
  EnableWindow(forward_hwnd_, canGoForward);
  EnableWindow(reload_hwnd_, !isLoading);
  EnableWindow(stop_hwnd_, isLoading);
  if (edit_hwnd_) EnableWindow(edit_hwnd_, TRUE);
}

CefRefPtr<RootWindow> RootWindow::Create() {
  return new RootWindowWin();
}

}  // namespace client

/*
 * Keeps one browser inside a child window and passes its events to an owner. The constructor of
 * BrowserWindowStdWin makes the client, which reaches the framework either with CreateChildBrowser
 * or through PreparePopup. The browser itself arrives later through BrowserCreated; until then the
 * window operations find no handle and do nothing. BrowserClosed drops both browser and client,
 * after which CreateChildBrowser returns without asking for another.
 */
#include "BrowserWindow.h"

#include <win/winuser.h>

namespace client {
namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_TABSTOP | WS_VISIBLE;

}  // namespace

// The handler is reference-counted and may outlive this window, so its raw pointer back to it is
// cleared here.
BrowserWindow::~BrowserWindow() {
  if (client_handler_) client_handler_->ClearDelegate();
}

void BrowserWindow::BrowserCreated(CefRefPtr<CefBrowser> browser) {
  browser_ = browser;
  delegate_->BrowserCreated(browser);
}

void BrowserWindow::BrowserClosing(CefRefPtr<CefBrowser>) {
  is_closing_ = true;
}

void BrowserWindow::BrowserClosed(CefRefPtr<CefBrowser>) {
  browser_ = nullptr;
  if (client_handler_) client_handler_->ClearDelegate();
  client_handler_ = nullptr;
  // The owner is told last, with browser and client already released; no member is touched after
  // this call.
  delegate_->BrowserWindowGone();
}

BrowserWindowStdWin::BrowserWindowStdWin(Delegate* delegate, const std::string& startupUrl)
    : BrowserWindow(delegate) {
  client_handler_ = new ClientHandlerStd(this, startupUrl);
}

void BrowserWindowStdWin::CreateChildBrowser(HWND parent, const CefRect& rect,
                                             const CefBrowserSettings& settings,
                                             CefRefPtr<CefRequestContext> requestContext) {
  if (!client_handler_) return;
  CefWindowInfo info;
  // The right and bottom edges are passed, not the sizes: x 10 with width 200 gives 210.
  info.SetAsChild(parent, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
  info.style = kChildStyle;
  CefBrowserHost::CreateBrowser(info, client_handler_.get(), client_handler_->StartupUrl(),
                                settings, requestContext);
}

void BrowserWindowStdWin::PreparePopup(HWND temporaryParent, CefWindowInfo& windowInfo,
                                       CefRefPtr<CefClient>& client, CefBrowserSettings&) {
  windowInfo.SetAsChild(temporaryParent, 0, 0, 0, 0);
  windowInfo.style = kChildStyle;
  client = client_handler_.get();
}

void BrowserWindowStdWin::AttachPopup(HWND parent, int x, int y, int width, int height) {
  HWND hwnd = GetWindowHandle();
  if (!hwnd) return;
  SetParent(hwnd, parent);
  SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
}

void BrowserWindowStdWin::Show() {
  HWND hwnd = GetWindowHandle();
  if (hwnd && !IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOW);
}

// The window keeps its visible state at 0 x 0, so Show alone doesn't bring it back; SetBounds
// gives it a size again.
void BrowserWindowStdWin::Hide() {
  if (HWND hwnd = GetWindowHandle())
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

void BrowserWindowStdWin::SetBounds(int x, int y, int width, int height) {
  if (HWND hwnd = GetWindowHandle()) SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

void BrowserWindowStdWin::SetFocus(bool focus) {
  if (browser_ && browser_->GetHost()) browser_->GetHost()->SetFocus(focus);
}

HWND BrowserWindowStdWin::GetWindowHandle() {
  return browser_ && browser_->GetHost() ? browser_->GetHost()->GetWindowHandle() : nullptr;
}

}  // namespace client

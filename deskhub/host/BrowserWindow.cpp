#include "BrowserWindow.h"

namespace client {
namespace {

// Child, clip children, clip siblings, tab stop, visible.
constexpr DWORD kChildStyle = 0x56010000;

}  // namespace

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

void BrowserWindowStdWin::SetFocus(bool focus) {
  if (browser_ && browser_->GetHost()) browser_->GetHost()->SetFocus(focus);
}

HWND BrowserWindowStdWin::GetWindowHandle() {
  return browser_ && browser_->GetHost() ? browser_->GetHost()->GetWindowHandle() : nullptr;
}

}  // namespace client

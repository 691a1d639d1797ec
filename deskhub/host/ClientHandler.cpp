/*
 * Answers the framework's browser callbacks and passes what the owner must know to a delegate on
 * the main thread. The callbacks check that they run on the UI thread, then either act directly,
 * as for menus, downloads, error pages and the console log, or go through a Forward method, whose
 * closure reads delegate_ only when it runs. The first browser created sets up the message router
 * and the last one closed takes it down, so the counting must stay paired. Popups, new windows and
 * developer tools are asked of the window manager in MainContext; without one they don't open.
 */
#include "ClientHandler.h"

#include "CertificatePage.h"

#include <cef/cef_command_line.h>
#include <cef/cef_thread_rules.h>

#include <tessel/LocaleFreeText.h>
#include <tessel/StringUtils.h>

#include "MainContext.h"
#include "MainMessageLoop.h"
#include "TestRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace client {
namespace {

// A text shorter than the prefix compares as unequal, so no length check is needed.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Appends the record with one write: several processes (and browsers) append to one log,
// and O_APPEND places each write whole at the end. Only a regular file is written, and the
// open never waits (a FIFO nobody reads in the log's place would block it for ever).
bool AppendRecord(const std::string& path, const std::string& record) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat info {};
  // Anything but a regular file starts with written false, which skips the loop but still closes
  // fd.
  bool written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // A short write goes on from done: 30 of 100 bytes written leaves 70 for the next round. An
  // interrupted call is repeated; a result of 0 or another error ends the loop as a failure.
  for (size_t done = 0; written && done < record.size();) {
    const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<size_t>(n);
  }
  ::close(fd);
  return written;
}

}  // namespace

ClientHandler::ClientHandler(Delegate* delegate, bool isOsr, const std::string& startupUrl)
    : is_osr_(isOsr), startup_url_(startupUrl), delegate_(delegate) {
  if (MainContext* context = MainContext::Get()) console_log_file_ = context->ConsoleLogFile();
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::GetGlobalCommandLine();
  mouse_cursor_change_disabled_ =
      commandLine && commandLine->HasSwitch("mouse-cursor-change-disabled");
}

ClientHandler::~ClientHandler() = default;

// On the loop's thread f has finished when this returns; from another thread it's only queued.
// Closures must therefore hold copies of what they use, not references to the caller's locals.
void ClientHandler::RunOnMainThread(std::function<void()> f) {
  MainMessageLoop* loop = MainMessageLoop::Get();
  // Without the core's loop (a host running its own) the call stays on this thread.
  if (!loop || loop->IsLoopThread()) {
    f();
    return;
  }
  loop->PostCallback(std::move(f));
}

// Posts f only from another thread, and only if the loop accepts it. In the other cases, a refused
// post included, f runs right here on the calling thread. The task gets a copy of f, so f can
// still be called after a refusal.
void ClientHandler::RunOnRunningMainLoop(std::function<void()> f) {
  MainMessageLoop* loop = MainMessageLoop::Get();
  if (loop && !loop->IsLoopThread() && loop->PostWhileRunning(CefCreateClosureTask(f))) return;
  f();
}

// The closures passed in capture a bare this, so self holds a reference until the queued call has
// run. Don't call it from the constructor or destructor: with no other reference held, releasing
// self would delete the handler.
void ClientHandler::OnMainThread(std::function<void()> f) {
  CefRefPtr<ClientHandler> self(this);
  RunOnMainThread([self, f] { f(); });
}

// The pointer is cleared on the thread where the Forward closures read it, so they need no lock.
// Called on the main thread it takes effect at once; from elsewhere, closures queued earlier may
// still reach the delegate.
void ClientHandler::ClearDelegate() {
  OnMainThread([this] { delegate_ = nullptr; });
}

void ClientHandler::ForwardBrowserCreated(CefRefPtr<CefBrowser> browser) {
  OnMainThread([this, browser] {
    // Tested inside the closure, not before posting, because the delegate may be cleared while the
    // call waits in the queue. The other Forward methods follow the same pattern.
    if (delegate_) delegate_->BrowserCreated(browser);
  });
}

void ClientHandler::ForwardBrowserClosing(CefRefPtr<CefBrowser> browser) {
  OnMainThread([this, browser] {
    if (delegate_) delegate_->BrowserClosing(browser);
  });
}

// The delegate may clear itself and drop its reference to this handler during the call, as
// BrowserWindow::BrowserClosed does. The reference held by OnMainThread keeps the handler alive
// until the closure returns.
void ClientHandler::ForwardBrowserClosed(CefRefPtr<CefBrowser> browser) {
  OnMainThread([this, browser] {
    if (delegate_) delegate_->BrowserClosed(browser);
  });
}

void ClientHandler::ForwardAddress(const std::string& url) {
  OnMainThread([this, url] {
    if (delegate_) delegate_->AddressChanged(url);
  });
}

void ClientHandler::ForwardTitle(const std::string& title) {
  OnMainThread([this, title] {
    if (delegate_) delegate_->TitleChanged(title);
  });
}

void ClientHandler::ForwardFullscreen(bool fullscreen) {
  OnMainThread([this, fullscreen] {
    if (delegate_) delegate_->FullscreenChanged(fullscreen);
  });
}

void ClientHandler::ForwardLoadingState(bool isLoading, bool canGoBack, bool canGoForward) {
  OnMainThread([this, isLoading, canGoBack, canGoForward] {
    if (delegate_) delegate_->LoadingStateChanged(isLoading, canGoBack, canGoForward);
  });
}

void ClientHandler::ForwardDraggableRegions(const std::vector<CefDraggableRegion>& regions) {
  OnMainThread([this, regions] {
    if (delegate_) delegate_->DraggableRegionsChanged(regions);
  });
}

// Before the first browser is created and after the last one has closed there's no router, and the
// message is reported as not handled.
bool ClientHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser,
                                             CefRefPtr<CefFrame> frame, CefProcessId sourceProcess,
                                             CefRefPtr<CefProcessMessage> message) {
  KEL_CHECK_THREAD(TID_UI);
  return message_router_ &&
         message_router_->OnProcessMessageReceived(browser, frame, sourceProcess, message);
}

void ClientHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                        CefRefPtr<CefContextMenuParams> params,
                                        CefRefPtr<CefMenuModel> model) {
  KEL_CHECK_THREAD(TID_UI);
  // AddTestSubmenu uses the model without a check; it relies on the true result, which
  // AddDeveloperItems gives only for a non-null model.
  if (AddDeveloperItems(params, model)) AddTestSubmenu(model);
}

bool ClientHandler::AddDeveloperItems(CefRefPtr<CefContextMenuParams> params,
                                      CefRefPtr<CefMenuModel> model) {
  // Either flag is enough: a click on the page or in a frame gets the items, and other click types
  // leave the menu as it was.
  if (!params || !model || (params->GetTypeFlags() & (CM_TYPEFLAG_PAGE | CM_TYPEFLAG_FRAME)) == 0)
    return false;
  if (model->GetCount() > 0) model->AddSeparator();
  model->AddItem(kShowDevTools, "&Show DevTools");
  model->AddItem(kCloseDevTools, "Close DevTools");
  model->AddSeparator();
  model->AddItem(kInspectElement, "Inspect Element");
  return true;
}

void ClientHandler::AddTestSubmenu(CefRefPtr<CefMenuModel> model) {
  if (model->GetCount() > 0) model->AddSeparator();
  CefRefPtr<CefMenuModel> submenu = model->AddSubMenu(kTestSubmenu, "Context Menu Test");
  submenu->AddCheckItem(kCheckItem, "Check Item");
  // All three radio items share group 0, so checking one clears the others. Their ids must be
  // consecutive, since the chosen one is kept as an offset from kRadioItem1.
  submenu->AddRadioItem(kRadioItem1, "Radio Item 1", 0);
  submenu->AddRadioItem(kRadioItem1 + 1, "Radio Item 2", 0);
  submenu->AddRadioItem(kRadioItem3, "Radio Item 3", 0);
  if (test_menu_state_) submenu->SetChecked(kCheckItem, true);
  // The menu is built anew each time, so the remembered choice is applied here: an offset of 1
  // checks "Radio Item 2".
  submenu->SetChecked(kRadioItem1 + test_menu_radio_, true);
}

// True means that the command was handled here; false leaves it to the framework. The test items
// only change the remembered state, which shows when AddTestSubmenu next builds the menu.
bool ClientHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>,
                                         CefRefPtr<CefContextMenuParams> params, int commandId,
                                         int) {
  KEL_CHECK_THREAD(TID_UI);
  switch (commandId) {
    case kShowDevTools:
      OpenDevToolsWindow(browser, CefPoint());
      return true;
    case kCloseDevTools:
      CloseDevToolsWindow(browser);
      return true;
    case kInspectElement: {
      // Stays at the default point when there are no parameters; the tools then open as for
      // kShowDevTools.
      CefPoint at;
      if (params) at.x = params->GetXCoord(), at.y = params->GetYCoord();
      OpenDevToolsWindow(browser, at);
      return true;
    }
    case kCheckItem:
      test_menu_state_ = !test_menu_state_;
      return true;
    default:
      // Inverse of the check in AddTestSubmenu: command kRadioItem1 + 1 is stored as 1.
      if (commandId >= kRadioItem1 && commandId <= kRadioItem3) {
        test_menu_radio_ = commandId - kRadioItem1;
        return true;
      }
      return false;
  }
}

void ClientHandler::OnAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                    const CefString& url) {
  KEL_CHECK_THREAD(TID_UI);
  // Navigation in a subframe doesn't change the address that the owner shows.
  if (frame && frame->IsMain()) ForwardAddress(url.ToString());
}

void ClientHandler::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  KEL_CHECK_THREAD(TID_UI);
  ForwardTitle(title.ToString());
}

void ClientHandler::OnFullscreenModeChange(CefRefPtr<CefBrowser>, bool fullscreen) {
  KEL_CHECK_THREAD(TID_UI);
  ForwardFullscreen(fullscreen);
}

// Returns false in both outcomes, so the framework still does its own console output.
bool ClientHandler::OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                                     const CefString& source, int line) {
  KEL_CHECK_THREAD(TID_UI);
  const std::string record = "Message: " + message.ToString() + "\r\nSource: " + source.ToString() +
                             "\r\nLine: " + std::to_string(line) +
                             "\r\n-----------------------\r\n";
  // A failed write leaves first_console_message_ set, so the alert naming the log waits for the
  // first record that really was written.
  if (!AppendRecord(console_log_file_, record)) return false;
  if (first_console_message_) {
    test_runner::ShowAlert(browser, "Console messages written to \"" + console_log_file_ + "\"");
    first_console_message_ = false;
  }
  return false;
}

void ClientHandler::OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                     const CefString& suggestedName,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  KEL_CHECK_THREAD(TID_UI);
  MainContext* context = MainContext::Get();
  if (!context || !callback) return;
  // The path is only a suggestion, as true asks the framework to show its save dialog.
  callback->Continue(context->DownloadFilePath(suggestedName.ToString()), true);
}

void ClientHandler::OnDownloadUpdated(CefRefPtr<CefBrowser> browser,
                                      CefRefPtr<CefDownloadItem> downloadItem,
                                      CefRefPtr<CefDownloadItemCallback>) {
  KEL_CHECK_THREAD(TID_UI);
  // Updates come repeatedly while a download runs; only a completed one is announced, so a
  // cancelled download ends without a message.
  if (downloadItem && downloadItem->IsComplete())
    test_runner::ShowAlert(browser, "File \"" + downloadItem->GetFullPath().ToString() +
                                        "\" downloaded successfully.");
}

bool ClientHandler::OnDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>,
                                CefDragOperationsMask mask) {
  KEL_CHECK_THREAD(TID_UI);
  // True refuses the drag. One matching bit is enough: a mask that allows both copy and link is
  // refused as well.
  return (mask & DRAG_OPERATION_LINK) != 0;
}

void ClientHandler::OnDraggableRegionsChanged(CefRefPtr<CefBrowser>,
                                              const std::vector<CefDraggableRegion>& regions) {
  KEL_CHECK_THREAD(TID_UI);
  ForwardDraggableRegions(regions);
}

bool ClientHandler::OnRequestGeolocationPermission(CefRefPtr<CefBrowser>, const CefString&, int,
                                                   CefRefPtr<CefGeolocationCallback> callback) {
  KEL_CHECK_THREAD(TID_UI);
  // No page learns where the user is without asking; nothing here can ask.
  if (callback) callback->Continue(false);
  // True says that the request has been answered, which the callback above already did with a
  // refusal.
  return true;
}

bool ClientHandler::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                                  CefEventHandle, bool*) {
  KEL_CHECK_THREAD(TID_UI);
  // Space typed into an editable field must reach the page, so only presses outside such fields
  // are taken.
  if (event.focus_on_editable_field || event.windows_key_code != 0x20) return false;
  if (event.type == KEYEVENT_RAWKEYDOWN) test_runner::ShowAlert(browser, "You pressed the space bar!");
  // The other events of the same key press are consumed too, though only the raw key-down shows
  // the alert; otherwise the page would still get the character.
  return true;
}

bool ClientHandler::OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                  const CefString&, cef_window_open_disposition_t, bool,
                                  const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                                  CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                  bool*) {
  KEL_CHECK_THREAD(TID_UI);
  // The framework reads true as "block the popup", hence the negation: a popup goes ahead only if
  // the manager made a window for it and filled in the window info and client.
  return !OpenPopupWindow(popupFeatures, windowInfo, client, settings);
}

void ClientHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_UI);
  ++browser_count_;
  // One router serves all browsers of this handler. Handlers are registered only here, so they
  // must be in message_handler_set_ before the first browser is created.
  if (!message_router_) {
    message_router_ = CefMessageRouterBrowserSide::Create(CefMessageRouterConfig());
    for (CefMessageRouterBrowserSide::Handler* handler : message_handler_set_)
      message_router_->AddHandler(handler, false);
  }
  if (mouse_cursor_change_disabled_ && browser && browser->GetHost())
    browser->GetHost()->SetMouseCursorChangeDisabled(true);
  // Forwarded last, so that the router is ready before the owner hears of the browser.
  ForwardBrowserCreated(browser);
}

// False lets the framework go on with its normal close; the owner is merely told that closing has
// begun.
bool ClientHandler::DoClose(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_UI);
  ForwardBrowserClosing(browser);
  return false;
}

// With two browsers open, the first close only lowers the count to 1; the second reaches 0 and
// tears everything down. Each handler is removed from the router before it's deleted, so the
// router never holds a dangling pointer. Resetting the router lets a later OnAfterCreated make a
// new one.
void ClientHandler::CountBrowserClosed() {
  if (--browser_count_ > 0) return;
  if (message_router_) {
    for (CefMessageRouterBrowserSide::Handler* handler : message_handler_set_) {
      message_router_->RemoveHandler(handler);
      delete handler;
    }
  }
  message_handler_set_.clear();
  message_router_ = nullptr;
}

void ClientHandler::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  KEL_CHECK_THREAD(TID_UI);
  CountBrowserClosed();
  ForwardBrowserClosed(browser);
}

void ClientHandler::OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool canGoBack,
                                         bool canGoForward) {
  KEL_CHECK_THREAD(TID_UI);
  ForwardLoadingState(isLoading, canGoBack, canGoForward);
}

void ClientHandler::OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int errorCode,
                                const CefString& errorText, const CefString& failedUrl) {
  KEL_CHECK_THREAD(TID_UI);
  // Code -3 never replaces the frame's content. Code -302 is passed over only while the frame's
  // own URL starts with "spotify:", the scheme that OnProtocolExecution hands to the system.
  if (!frame || errorCode == -3) return;
  if (errorCode == -302 && StartsWith(frame->GetURL().ToString(), "spotify:")) return;
  ShowLoadErrorPage(frame, failedUrl.ToString(), errorCode, errorText.ToString());
}

// Only extraMarkup is inserted as it stands, so its caller must have escaped any outside text in
// it, as CertificateTableHtml does with the names. Empty extras add no line.
std::string ClientHandler::LoadErrorPageHtml(const std::string& failedUrl, int errorCode,
                                             const std::string& extraText,
                                             const std::string& extraMarkup) {
  // Address and error text come from outside: written as text, never as markup.
  const std::string url = NSStringUtils::EncodeXmlStringA(failedUrl);
  std::string html =
      "<html><head><title>Page failed to load</title></head><body bgcolor=\"white\">"
      "<h3>Page failed to load.</h3>URL: <a href=\"" +
      url + "\">" + url + "</a><br/>Error: " + test_runner::ErrorCodeName(errorCode) + " (" +
      std::to_string(errorCode) + ")";
  if (!extraText.empty()) html += "<br/>" + NSStringUtils::EncodeXmlStringA(extraText);
  if (!extraMarkup.empty()) html += "<br/>" + extraMarkup;
  return html + "</body></html>";
}

void ClientHandler::ShowLoadErrorPage(CefRefPtr<CefFrame> frame, const std::string& failedUrl,
                                      int errorCode, const std::string& extraText) {
  if (!frame) return;
  frame->LoadURL(test_runner::MakeDataUri(LoadErrorPageHtml(failedUrl, errorCode, extraText),
                                          "text/html"));
}

bool ClientHandler::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest>, bool) {
  KEL_CHECK_THREAD(TID_UI);
  // Tells the router that the page is going away, so that it can cancel the queries still pending
  // for it. Returning false lets the navigation proceed.
  if (message_router_) message_router_->OnBeforeBrowse(browser, frame);
  return false;
}

// Requests for a new tab open a root window instead; other dispositions return false and keep the
// framework's handling. Once a tab was asked for the answer is true even without a window manager,
// so the URL then opens nowhere.
bool ClientHandler::OnOpenURLFromTab(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                     const CefString& targetUrl, int targetDisposition, bool) {
  KEL_CHECK_THREAD(TID_UI);
  if (targetDisposition != WOD_NEW_FOREGROUND_TAB && targetDisposition != WOD_NEW_BACKGROUND_TAB)
    return false;
  MainContext* context = MainContext::Get();
  if (context && context->WindowManager())
    context->WindowManager()->OpenRootWindow(true, is_osr_, CefRect(), targetUrl.ToString());
  return true;
}

bool ClientHandler::OnQuotaRequest(CefRefPtr<CefBrowser>, const CefString&, int64_t newSize,
                                   CefRefPtr<CefRequestCallback> callback) {
  KEL_CHECK_THREAD(TID_UI);
  // The limit is inclusive: a request for exactly kMaxQuota is granted.
  if (callback) callback->Continue(newSize <= kMaxQuota);
  return true;
}

void ClientHandler::OnProtocolExecution(CefRefPtr<CefBrowser>, const CefString& url,
                                        bool& allowOsExecution) {
  KEL_CHECK_THREAD(TID_UI);
  // For any other scheme the flag keeps the value that the framework passed in. The comparison is
  // case-sensitive.
  if (StartsWith(url.ToString(), "spotify:")) allowOsExecution = true;
}

// Shows the error page with the certificate table in the main frame. The false result cancels the
// request, so the callback isn't needed.
bool ClientHandler::OnCertificateError(CefRefPtr<CefBrowser> browser, int certError,
                                       const CefString& requestUrl, CefRefPtr<CefSSLInfo> sslInfo,
                                       CefRefPtr<CefRequestCallback>) {
  KEL_CHECK_THREAD(TID_UI);
  CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
  if (frame)
    frame->LoadURL(test_runner::MakeDataUri(
        LoadErrorPageHtml(requestUrl.ToString(), certError, std::string(),
                          CertificateTableHtml(sslInfo)),
        "text/html"));
  return false;
}

void ClientHandler::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                              cef_termination_status_t) {
  KEL_CHECK_THREAD(TID_UI);
  if (message_router_) message_router_->OnRenderProcessTerminated(browser);
  // Going back to the start page makes no sense without one, and reloading a start page that
  // crashes by design would repeat the crash.
  if (startup_url_.empty() || startup_url_ == "chrome://crash" || !browser) return;
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (!frame) return;
  const std::string url = frame->GetURL().ToString();
  // If the frame is already at the start URL or below it, loading it again could end in a loop of
  // crashes. Both sides are lowered first, so a difference in letter case doesn't defeat the
  // check.
  if (url.empty() ||
      StartsWith(NSLocaleFree::AsciiLower(url), NSLocaleFree::AsciiLower(startup_url_)))
    return;
  frame->LoadURL(startup_url_);
}

void ClientHandler::OpenDevToolsWindow(CefRefPtr<CefBrowser> browser, const CefPoint& inspectAt) {
  if (!browser || !browser->GetHost()) return;
  CefWindowInfo windowInfo;
  CefRefPtr<CefClient> client;
  CefBrowserSettings settings;
  MainContext* context = MainContext::Get();
  // The manager fills windowInfo, client and settings through references, so this must succeed
  // before ShowDevTools reads them; when no window is made, the tools aren't opened.
  if (!context || !context->WindowManager() ||
      !context->WindowManager()->OpenPopupRootWindow(false, is_osr_, CefPopupFeatures(),
                                                     windowInfo, client, settings))
    return;
  // The framework makes the tools' browser with what the manager filled in.
  browser->GetHost()->ShowDevTools(windowInfo, client, settings, inspectAt);
}

void ClientHandler::CloseDevToolsWindow(CefRefPtr<CefBrowser> browser) {
  if (browser && browser->GetHost()) browser->GetHost()->CloseDevTools();
}

// Succeeds only if the manager returns a window. OnBeforePopup passes the framework's own objects
// through here, so what the manager writes into them shapes the new browser.
bool ClientHandler::OpenPopupWindow(const CefPopupFeatures& features, CefWindowInfo& windowInfo,
                                    CefRefPtr<CefClient>& client, CefBrowserSettings& settings) {
  MainContext* context = MainContext::Get();
  return context && context->WindowManager() &&
         context->WindowManager()->OpenPopupRootWindow(true, is_osr_, features, windowInfo, client,
                                                       settings) != nullptr;
}

}  // namespace client

// The browser client every browser of the process starts from: fixed answers to the
// framework's callbacks, and each browser's life and display changes reported to one
// delegate on the host's main thread. Abstract: reference counting comes from
// ClientHandlerStd or from a subclass that is itself counted.
//
// Threads: the framework's callbacks run on its UI thread (see each interface); the
// delegate is called only on the host's main thread, the forwarding functions and
// ClearDelegate re-post themselves there. Fields are written on the UI thread or
// only in the constructor; the delegate pointer only on the main thread.
// Failures: none are reported; a missing delegate drops the notification.
#pragma once

#include <cef/cef_client.h>
#include <cef/cef_message_router.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace client {

class ClientHandler : public CefClient,
                      public CefContextMenuHandler,
                      public CefDisplayHandler,
                      public CefDownloadHandler,
                      public CefDragHandler,
                      public CefGeolocationHandler,
                      public CefKeyboardHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefRequestHandler {
 public:
  // Told of the browsers of one handler, always on the host's main thread.
  class Delegate {
   public:
    virtual void BrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void BrowserClosing(CefRefPtr<CefBrowser> browser) = 0;
    virtual void BrowserClosed(CefRefPtr<CefBrowser> browser) = 0;
    virtual void AddressChanged(const std::string& url) = 0;
    virtual void TitleChanged(const std::string& title) = 0;
    virtual void FullscreenChanged(bool fullscreen) = 0;
    virtual void LoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward) = 0;
    virtual void DraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) = 0;
    virtual ~Delegate() = default;
  };

  // Context-menu ids of the developer entries and the test submenu.
  enum MenuId {
    kShowDevTools = 26500,
    kCloseDevTools = 26501,
    kInspectElement = 26502,
    kTestSubmenu = 26503,
    kCheckItem = 26504,
    kRadioItem1 = 26505,
    kRadioItem3 = 26507,
  };
  // The largest storage quota a page is granted.
  static constexpr int64_t kMaxQuota = 20 * 1024 * 1024;

  ClientHandler(Delegate* delegate, bool isOsr, const std::string& startupUrl);
  ~ClientHandler() override;

  // Runs f on the host's main thread: now when called there (or when the host runs
  // no loop of the core's), else posted to the main message loop.
  static void RunOnMainThread(std::function<void()> f);
  // Runs f on the host's main thread while the core's loop runs there; else now, on
  // this thread (a host that runs its own loop in place of the core's never runs work
  // posted to the core's).
  static void RunOnRunningMainLoop(std::function<void()> f);

  // Main thread (re-posts itself there): no notification reaches the delegate after it.
  void ClearDelegate();
  Delegate* GetDelegate() const { return delegate_; }

  void OpenDevToolsWindow(CefRefPtr<CefBrowser> browser, const CefPoint& inspectAt);
  void CloseDevToolsWindow(CefRefPtr<CefBrowser> browser);
  // Asks the root-window manager for a popup window with controls; false when no
  // manager can make one (the popup is then cancelled).
  bool OpenPopupWindow(const CefPopupFeatures& features, CefWindowInfo& windowInfo,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings);
  // Replaces the frame's content with a page naming the address and the error; the
  // address and the extra text are HTML-escaped.
  static void ShowLoadErrorPage(CefRefPtr<CefFrame> frame, const std::string& failedUrl,
                                int errorCode, const std::string& extraText);
  // extraMarkup (the certificate table) follows the escaped extra text as it is.
  static std::string LoadErrorPageHtml(const std::string& failedUrl, int errorCode,
                                       const std::string& extraText,
                                       const std::string& extraMarkup = std::string());

  // Empty until the first browser of this handler exists; dropped when the last closed.
  CefRefPtr<CefMessageRouterBrowserSide> GetMessageRouter() const { return message_router_; }
  int GetBrowserCount() const { return browser_count_; }
  const std::string& StartupUrl() const { return startup_url_; }

  // Any thread: the delegate hears it on the main thread, in calling order.
  void ForwardBrowserCreated(CefRefPtr<CefBrowser> browser);
  void ForwardBrowserClosing(CefRefPtr<CefBrowser> browser);
  void ForwardBrowserClosed(CefRefPtr<CefBrowser> browser);
  void ForwardAddress(const std::string& url);
  void ForwardTitle(const std::string& title);
  void ForwardFullscreen(bool fullscreen);
  void ForwardLoadingState(bool isLoading, bool canGoBack, bool canGoForward);
  void ForwardDraggableRegions(const std::vector<CefDraggableRegion>& regions);

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefGeolocationHandler> GetGeolocationHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  // What the router answers; false before the first browser exists.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;
  using CefClient::OnProcessMessageReceived;

  // CefContextMenuHandler: developer entries and the test submenu for page and frame menus.
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;
  bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int commandId,
                            int eventFlags) override;

  // CefDisplayHandler
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;
  // Appends the record to the console log in one write, which other processes' records
  // never split; a log that is no regular file (a FIFO) is not written and never waited
  // for. The first record written shows an alert.
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                        const CefString& source, int line) override;

  // CefDownloadHandler: into the main context's download folder, with the save dialog.
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                        const CefString& suggestedName,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // CefDragHandler: link drags are refused.
  bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                   CefDragOperationsMask mask) override;
  void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser,
                                 const std::vector<CefDraggableRegion>& regions) override;

  // CefGeolocationHandler: every request is denied.
  bool OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser,
                                      const CefString& requestingUrl, int requestId,
                                      CefRefPtr<CefGeolocationCallback> callback) override;

  // CefKeyboardHandler: the space bar outside editable fields is consumed.
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                     CefEventHandle osEvent, bool* isKeyboardShortcut) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     const CefString& targetUrl, const CefString& targetFrameName,
                     cef_window_open_disposition_t targetDisposition, bool userGesture,
                     const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* noJavascriptAccess) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                            bool canGoForward) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // CefRequestHandler
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request, bool isRedirect) override;
  bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        const CefString& targetUrl, int targetDisposition,
                        bool userGesture) override;
  bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& originUrl, int64_t newSize,
                      CefRefPtr<CefRequestCallback> callback) override;
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                           bool& allowOsExecution) override;
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, int certError,
                          const CefString& requestUrl, CefRefPtr<CefSSLInfo> sslInfo,
                          CefRefPtr<CefRequestCallback> callback) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                 cef_termination_status_t status) override;

 protected:
  // The browser count falls by one; the last browser's close drops the router.
  void CountBrowserClosed();
  // Appends the developer entries to a page or frame menu; false (nothing added) for
  // any other menu or a missing argument.
  static bool AddDeveloperItems(CefRefPtr<CefContextMenuParams> params,
                                CefRefPtr<CefMenuModel> model);

 private:
  // Runs f with the delegate on the main thread (posting itself there when needed).
  void OnMainThread(std::function<void()> f);
  void AddTestSubmenu(CefRefPtr<CefMenuModel> model);

  const bool is_osr_;
  const std::string startup_url_;
  bool mouse_cursor_change_disabled_ = false;
  CefRefPtr<CefMessageRouterBrowserSide> message_router_;
  Delegate* delegate_;
  bool test_menu_state_ = true;
  int test_menu_radio_ = 0;
  int browser_count_ = 0;
  std::string console_log_file_;
  bool first_console_message_ = true;
  // The router's query handlers; the system's pages use none, so it stays empty.
  std::set<CefMessageRouterBrowserSide::Handler*> message_handler_set_;
};

// The counted form, serving developer-tools windows and the root windows opened
// from them.
class ClientHandlerStd : public ClientHandler {
 public:
  ClientHandlerStd(Delegate* delegate, const std::string& startupUrl)
      : ClientHandler(delegate, false, startupUrl) {}
};

}  // namespace client

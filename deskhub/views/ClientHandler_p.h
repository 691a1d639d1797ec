// Not part of the interface: the browser client of one view, with the product's
// policies over the base client: no script dialogs, a stripped context menu, keys
// for the host, crash and load reports, file choosers and dropped files for the
// host, and the navigation and link policy.
//
// Threads: the browser's UI thread, but for GetResourceHandler (IO thread) and the
// delegate's LoadingStateChanged (the host's main thread). The flags the view reads
// are atomics; m_lock guards the view link and the pending file choosers, and
// nothing is called while it is held; no other lock (the view's included) is taken
// with it.
#pragma once

#include "host/ClientHandler.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class CCefView;
class CCefView_Private;
class IViewServices;

// Holds one reference of the view's private part until its browser has closed, so
// a view the host deletes early never leaves the client with a dangling pointer.
class CKelClientHandler : public client::ClientHandler,
                          public client::ClientHandler::Delegate,
                          public CefDialogHandler {
 public:
  // A page's alert, confirm and prompt are never shown and never block: the page
  // goes on as if the user cancelled. Leaving a page asks nobody either.
  class CKelCefJSDialogHandler : public CefJSDialogHandler {
   public:
    // Set by the view when it makes the client; the debug flag decides leave-page.
    std::atomic<bool> leavePagesAtOnce{false};
    bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString& originUrl,
                    cef_jsdialog_type_t dialogType, const CefString& messageText,
                    const CefString& defaultPromptText, CefRefPtr<CefJSDialogCallback> callback,
                    bool& suppressMessage) override;
    bool OnBeforeUnloadDialog(CefRefPtr<CefBrowser> browser, const CefString& messageText,
                              bool isReload, CefRefPtr<CefJSDialogCallback> callback) override;
  };

  explicit CKelClientHandler(CCefView_Private* view);
  ~CKelClientHandler() override;

  CefRefPtr<CefDialogHandler> GetDialogHandler() override { return this; }
  CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return m_pJSDialog; }
  CKelCefJSDialogHandler& ScriptDialogs() { return *m_pJSDialog; }

  // --- the base's notifications (host's main thread) ---
  void BrowserCreated(CefRefPtr<CefBrowser>) override {}
  void BrowserClosing(CefRefPtr<CefBrowser>) override {}
  void BrowserClosed(CefRefPtr<CefBrowser>) override {}
  void AddressChanged(const std::string&) override {}
  void TitleChanged(const std::string&) override {}
  void FullscreenChanged(bool) override {}
  // Loading stopped: the host hears PageLoaded (7033).
  void LoadingStateChanged(bool isLoading, bool canGoBack, bool canGoForward) override;
  void DraggableRegionsChanged(const std::vector<CefDraggableRegion>&) override {}

  // --- life span (ClientHandler.cpp) ---
  // The first browser is the view's: the view keeps it, or closes it when the view
  // closed meanwhile. Later browsers of the client do not replace it.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  // The view is closing: its widget is no longer used.
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  // The browser is gone: the view runs its closed step and the manager counts one
  // window less.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // --- loading (ClientHandler.cpp) ---
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                            bool canGoForward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  // Every frame learns the crypto mode; the first navigation of the main frame tells
  // the widget the view has loaded.
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  // A failed load of the main frame (not an aborted one) shows the core's error page.
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;
  // The crash page, the view marked crashed, and RendererCrashed (7051) to the host.
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                 cef_termination_status_t status) override;

  // --- keys, menus, console, drags and file choosers (ClientHandler_Policies.cpp) ---
  // Raw key-downs go to the host as KeyDown (3100); F1 with debug info opens the
  // developer tools; Ctrl+Tab and Alt+F4 never reach the page.
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                     CefEventHandle osEvent, bool* isKeyboardShortcut) override;
  // Navigation, editing history, find, print, source and spelling entries go; the
  // developer entries come only with debug info.
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params,
                           CefRefPtr<CefMenuModel> model) override;
  // No console log is written.
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                        const CefString& source, int line) override;
  // Dropped files may be read through the custom scheme and go to the page as
  // "set_drop_files"; the drag goes on.
  bool OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                   CefDragOperationsMask mask) override;
  // An open chooser without accept filters is the host's (OpenFileDialog, 7015).
  bool OnFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode,
                    const CefString& title, const CefString& defaultFilePath,
                    const std::vector<CefString>& acceptFilters, int selectedAcceptFilter,
                    CefRefPtr<CefFileDialogCallback> callback) override;
  // The pending chooser the host's answer ends (second: the one FileDialogResult
  // ends); null when none waits. Any thread.
  CefRefPtr<CefFileDialogCallback> TakeFileChooser(bool second);
  // A chooser whose dialog the host shows itself (an edition hook's): its answer comes
  // as FileDialogResult (7036). Replaces an earlier one. Any thread.
  void HoldHostFileChooser(CefRefPtr<CefFileDialogCallback> callback);

  // --- downloads (ClientHandler_Downloads.cpp) ---
  // The view's downloads: it places each one or asks the host; without a view the
  // browser drops it.
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                        const CefString& suggestedName,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // --- navigation and links (ClientHandler_Navigation.cpp) ---
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                      CefRefPtr<CefRequest> request, bool isRedirect) override;
  // Never makes a window: documents open as tabs, the rest leaves as external links.
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                     const CefString& targetUrl, const CefString& targetFrameName,
                     cef_window_open_disposition_t targetDisposition, bool userGesture,
                     const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* noJavascriptAccess) override;
  bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        const CefString& targetUrl, int targetDisposition,
                        bool userGesture) override;
  // True when the url was dealt with (a tab, a download, an external link, dropped).
  bool OpenUrl(std::wstring& url, bool openAsTab, bool background, bool fromTab);

  // A file page outside the core's folders loads only files under its own folder.
  bool OnBeforePageLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> page,
                        const CefString& url) override;
  // IO thread (LocalScriptResources.cpp): the fonts list script from the fonts cache
  // (waiting for a running fonts check) and the module loader from the installed
  // editors with the wrapper that loads modules through the native loader; null for
  // every other load.
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                   CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;
  // prefix, the file's bytes and suffix, served with the MIME type of the file's
  // extension; null when the file cannot be read whole or its type is unknown.
  static CefRefPtr<CefResourceHandler> CreateResourceFromFile(const std::wstring& path,
                                                              const std::string& prefix,
                                                              const std::string& suffix);

  // The page-to-host dispatcher (ClientHandler_Messages.cpp): a request the view's
  // rows recognise and its sender may send is handled (true); a known request from a
  // sender it is not for is refused (false, nothing done); other names go to the
  // edition hook, then to the message router, whose answer is returned. frame is
  // the sending frame (the main frame stands in when it is null).
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId sourceProcess,
                                CefRefPtr<CefProcessMessage> message) override;

  // --- state the view reads (any thread) ---
  // Read and clear: a load started or stopped, or a navigation went through, since
  // the last call.
  bool TakeResizeAfterLoad() { return m_bResizeAfterLoad.exchange(false); }
  bool IsSystemScaling() const { return m_bSystemScaling; }
  // A new load of the view counts navigations afresh.
  void ResetNavigationCount() { m_nNavigations = 0; }

 private:
  // The view and its manager's services, or nulls.
  CefRefPtr<CCefView_Private> View();
  IViewServices* Services(CefRefPtr<CCefView_Private> view);
  // Runs f with the public view on the host's main thread, unless the host has
  // deleted the view by then.
  static void WithView(CefRefPtr<CCefView_Private> view, std::function<void(CCefView&)> f);
  static void Load(CefRefPtr<CCefView_Private> view, const std::wstring& url);
  // The four steps of a load start and of a stopped load.
  void NoteLoadStep(CefRefPtr<CCefView_Private> view);
  void SendCryptoMode(CefRefPtr<CCefView_Private> view, CefRefPtr<CefBrowser> browser,
                      CefRefPtr<CefFrame> frame);
  // A plain local view whose page took the crypto flag hears of the system plugins at
  // its main frame's load end (8007 to the host).
  void SendSystemPlugins(CefRefPtr<CCefView_Private> view, CefRefPtr<CefFrame> frame);
  // Navigation rules (ClientHandler_Navigation.cpp); true cancels.
  bool MailtoRule(CefRefPtr<CefFrame> frame, const std::wstring& url);
  bool PortalLoginRule(CefRefPtr<CCefView_Private> view, const std::wstring& url);
  bool LocalFileRule(CefRefPtr<CCefView_Private> view, CefRefPtr<CefFrame> frame,
                     const std::wstring& url);
  void AfterLetThrough(CefRefPtr<CCefView_Private> view);

  std::mutex m_lock;
  CefRefPtr<CCefView_Private> m_pView;  // dropped at OnBeforeClose
  CefRefPtr<CefBrowser> m_pBrowser;     // the first browser; UI thread
  int m_nBrowserId = 0;
  CefRefPtr<CefFileDialogCallback> m_pFileChooser;        // under m_lock
  CefRefPtr<CefFileDialogCallback> m_pSecondFileChooser;  // under m_lock
  CefRefPtr<CKelCefJSDialogHandler> m_pJSDialog;
  bool m_bEditorTypeReceived = false;  // UI thread only
  std::atomic<int> m_nNavigations{0};
  bool m_bLoaded = false;  // UI thread: the widget heard OnLoaded
  std::atomic<bool> m_bResizeAfterLoad{false};
  std::atomic<bool> m_bSystemScaling{false};
};

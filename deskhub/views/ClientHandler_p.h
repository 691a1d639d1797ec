// Not part of the interface: the browser client of one view.
//
// Threads: the browser's UI thread, but for GetResourceHandler (IO thread).
#pragma once

#include "host/ClientHandler.h"

#include <mutex>

class CCefView_Private;

// Holds one reference of the view's private part until its browser has closed, so
// a view the host deletes early never leaves the client with a dangling pointer.
// Every callback runs on the framework's UI thread.
class CKelClientHandler : public client::ClientHandler, public client::ClientHandler::Delegate {
 public:
  explicit CKelClientHandler(CCefView_Private* view);
  ~CKelClientHandler() override;

  // The base's notifications; the view's own reactions run in the callbacks below.
  void BrowserCreated(CefRefPtr<CefBrowser>) override {}
  void BrowserClosing(CefRefPtr<CefBrowser>) override {}
  void BrowserClosed(CefRefPtr<CefBrowser>) override {}
  void AddressChanged(const std::string&) override {}
  void TitleChanged(const std::string&) override {}
  void FullscreenChanged(bool) override {}
  void LoadingStateChanged(bool, bool, bool) override {}
  void DraggableRegionsChanged(const std::vector<CefDraggableRegion>&) override {}

  // The browser exists: the view keeps it, or closes it when the view closed meanwhile.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  // The first navigation of the main frame tells the widget the view has loaded.
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  // A failed load of the main frame (not an aborted one) shows the core's error page.
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;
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
  // The browser is gone: the view forgets it and the manager counts one window less.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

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

 private:
  std::mutex m_lock;
  CefRefPtr<CCefView_Private> m_pView;  // dropped at OnBeforeClose
  bool m_bEditorTypeReceived = false;  // UI thread only
};

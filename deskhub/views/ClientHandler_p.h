// Not part of the interface: the browser client of one view.
#pragma once

#include <cef/cef_client.h>

#include <mutex>

class CCefView_Private;

// Holds one reference of the view's private part until its browser has closed, so
// a view the host deletes early never leaves the client with a dangling pointer.
// Every callback runs on the framework's UI thread.
class CKelClientHandler : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  explicit CKelClientHandler(CCefView_Private* view);
  ~CKelClientHandler() override;

  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  // The browser exists: the view keeps it, or closes it when the view closed meanwhile.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  // The first navigation of the main frame tells the widget the view has loaded.
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                 int httpStatusCode) override;
  // The browser is gone: the view forgets it and the manager counts one window less.
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

 private:
  std::mutex m_lock;
  CCefView_Private* m_pView;  // one counted reference, dropped at OnBeforeClose
};

// A browser's life: made, asked to close, gone. UI thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

class CefClient;

// Where a link or a page asks a new document to open.
enum cef_window_open_disposition_t {
  WOD_UNKNOWN = 0,
  WOD_SUPPRESS_OPEN = 1,
  WOD_CURRENT_TAB = 2,
  WOD_SINGLETON_TAB = 3,
  WOD_NEW_FOREGROUND_TAB = 4,
  WOD_NEW_BACKGROUND_TAB = 5,
  WOD_NEW_POPUP = 6,
  WOD_NEW_WINDOW = 7,
};

// What window.open asked for.
struct CefPopupFeatures {
  int x = 0, y = 0, width = 0, height = 0;
  bool xSet = false, ySet = false, widthSet = false, heightSet = false;
};

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  // A page asks for a new window (window.open, a link with a target). True cancels
  // it; false lets the framework make it with windowInfo, client and settings, which
  // the handler may change.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             const CefString& targetUrl, const CefString& targetFrameName,
                             cef_window_open_disposition_t targetDisposition, bool userGesture,
                             const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             bool* noJavascriptAccess) {
    (void)browser, (void)frame, (void)targetUrl, (void)targetFrameName, (void)targetDisposition,
        (void)userGesture, (void)popupFeatures, (void)windowInfo, (void)client, (void)settings,
        (void)noJavascriptAccess;
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) { (void)browser; }
  // A close without force; the answer is noted, the browser closes either way here
  // because this layer has no windows that could stay open.
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) {
    (void)browser;
    return false;
  }
  // Last call for the browser: its renderer has ended.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) { (void)browser; }
};

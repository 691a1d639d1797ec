// What a browser shows: its frames' addresses. UI thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

class CefDisplayHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& url) {
    (void)browser, (void)frame, (void)url;
  }
  virtual void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
    (void)browser, (void)title;
  }
  virtual void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) {
    (void)browser, (void)fullscreen;
  }
  // A line of the page's console; true keeps the framework from showing it too.
  virtual bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message,
                                const CefString& source, int line) {
    (void)browser, (void)message, (void)source, (void)line;
    return false;
  }
};

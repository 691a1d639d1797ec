// Load notifications of a browser's frames: start when the renderer takes up a
// navigation, end when it reports it done. UI thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

class CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
    (void)browser, (void)frame;
  }
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         int httpStatusCode) {
    (void)browser, (void)frame, (void)httpStatusCode;
  }
};

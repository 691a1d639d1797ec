// Load notifications of a browser's frames: start when the document has arrived
// and goes to the renderer, end when the renderer has run its scripts and
// DOMContentLoaded; a load that fails gives an error instead (and no end). UI
// thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

class CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  // The browser started or stopped loading (a navigation of the main frame to its end).
  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                    bool canGoForward) {
    (void)browser, (void)isLoading, (void)canGoBack, (void)canGoForward;
  }
  virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
    (void)browser, (void)frame;
  }
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         int httpStatusCode) {
    (void)browser, (void)frame, (void)httpStatusCode;
  }
  // errorCode is negative: -2 failed, -3 aborted or not allowed, -6 file not found,
  // -7 timed out, -10 a local file for a page that is none; errorText is its name
  // ("ERR_FILE_NOT_FOUND").
  virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int errorCode,
                           const CefString& errorText, const CefString& failedUrl) {
    (void)browser, (void)frame, (void)errorCode, (void)errorText, (void)failedUrl;
  }
};

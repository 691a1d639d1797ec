// Pages asking for the user's position. UI thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

class CefGeolocationCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
};

class CefGeolocationHandler : public virtual CefBaseRefCounted {
 public:
  // True when the client answers through the callback (now or later); false denies.
  virtual bool OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser,
                                              const CefString& requestingUrl, int requestId,
                                              CefRefPtr<CefGeolocationCallback> callback) {
    (void)browser, (void)requestingUrl, (void)requestId, (void)callback;
    return false;
  }
  virtual void OnCancelGeolocationPermission(CefRefPtr<CefBrowser> browser, int requestId) {
    (void)browser, (void)requestId;
  }
};

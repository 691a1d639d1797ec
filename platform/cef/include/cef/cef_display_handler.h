// What a browser shows: its frames' addresses. UI thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

class CefDisplayHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& url) {
    (void)browser, (void)frame, (void)url;
  }
};

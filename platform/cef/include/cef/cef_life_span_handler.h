// A browser's life: made, asked to close, gone. UI thread of the browser process.
#pragma once

#include <cef/cef_browser.h>

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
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

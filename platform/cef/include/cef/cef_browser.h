// Browsers and frames. This layer has no pages yet: the interfaces exist so that
// the process handlers can name them; browsers are never created here.
#pragma once

#include <cef/cef_process_message.h>

class CefFrame;

class CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual int GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
};

class CefFrame : public virtual CefBaseRefCounted {
 public:
  virtual int64_t GetIdentifier() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

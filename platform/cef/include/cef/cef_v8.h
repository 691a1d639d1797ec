// Script contexts of renderer frames. Declared for the render-process callbacks;
// no script engine runs in this layer yet.
#pragma once

#include <cef/cef_browser.h>

class CefV8Context : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
};

class CefV8Exception : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetMessage() = 0;
};

class CefV8StackTrace : public virtual CefBaseRefCounted {
 public:
  virtual int GetFrameCount() = 0;
};

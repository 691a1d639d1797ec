// A process message: a name and a list of arguments that crosses between the
// browser process and a renderer.
#pragma once

#include <cef/cef_values.h>

class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  bool IsValid() const { return true; }
  bool IsReadOnly() const { return false; }
  CefRefPtr<CefProcessMessage> Copy() const;
  CefString GetName() const { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() const { return args_; }

 private:
  CefString name_;
  CefRefPtr<CefListValue> args_ = CefListValue::Create();
};

// Script contexts and values of renderer frames, backed by an embedded JavaScript
// engine: one engine heap per context. Everything here runs on the renderer's main
// thread; values must not outlive their context's thread.
#pragma once

#include <cef/cef_browser.h>

#include <cstdint>
#include <vector>

class CefV8Value;
class CefV8Handler;
typedef std::vector<CefRefPtr<CefV8Value>> CefV8ValueList;

class CefV8Exception : public virtual CefBaseRefCounted {
 public:
  virtual CefString GetMessage() = 0;
};

class CefV8StackTrace : public virtual CefBaseRefCounted {
 public:
  virtual int GetFrameCount() = 0;
};

// A script context: its own global object and heap. Contexts are entered while
// script runs in them; GetCurrentContext answers the innermost entered one.
class CefV8Context : public virtual CefBaseRefCounted {
 public:
  // A fresh context with its own heap, tied to frame (may be null).
  static CefRefPtr<CefV8Context> Create(CefRefPtr<CefFrame> frame);
  // The innermost entered context, or null when no script runs.
  static CefRefPtr<CefV8Context> GetCurrentContext();
  static CefRefPtr<CefV8Context> GetEnteredContext() { return GetCurrentContext(); }
  static bool InContext() { return GetCurrentContext() != nullptr; }

  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;
  virtual bool IsValid() = 0;
  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;
  // Runs code; true with its value in retval, or false with the error in exception.
  virtual bool Eval(const CefString& code, const CefString& scriptUrl, int startLine,
                    CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) = 0;
};

// A native function's implementation. Execute answers false for a name it does
// not know (the script then gets undefined); setting exception throws it in the
// script.
class CefV8Handler : public virtual CefBaseRefCounted {
 public:
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                       const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                       CefString& exception) = 0;
};

enum cef_v8_propertyattribute_t {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1,
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 2,
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 4,
};

// A script value. Primitives stand alone; objects, arrays and functions live in
// the heap of the context that was current when they were made (creating one needs
// an entered context, else Create* answers null) and stay alive while held here.
class CefV8Value : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int32_t value);
  static CefRefPtr<CefV8Value> CreateUInt(uint32_t value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  static CefRefPtr<CefV8Value> CreateObject(void* accessor = nullptr, void* interceptor = nullptr);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                              CefRefPtr<CefV8Handler> handler);

  virtual bool IsValid() = 0;
  virtual bool IsUndefined() = 0;
  virtual bool IsNull() = 0;
  virtual bool IsBool() = 0;
  // Numbers: IsInt for whole numbers in int32 range, IsUInt in uint32 range,
  // IsDouble for every number.
  virtual bool IsInt() = 0;
  virtual bool IsUInt() = 0;
  virtual bool IsDouble() = 0;
  virtual bool IsString() = 0;
  virtual bool IsObject() = 0;  // arrays and functions too
  virtual bool IsArray() = 0;
  virtual bool IsFunction() = 0;

  // Getters answer the type's empty value (false, 0, "") for another type.
  virtual bool GetBoolValue() = 0;
  virtual int32_t GetIntValue() = 0;
  virtual uint32_t GetUIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  virtual CefString GetStringValue() = 0;
  virtual CefString GetFunctionName() = 0;
  virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;

  virtual bool HasValue(const CefString& key) = 0;
  virtual bool HasValue(int index) = 0;
  // Undefined for a missing key; null when this is no object.
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
  virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                        cef_v8_propertyattribute_t attribute) = 0;
  virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;
  virtual bool DeleteValue(const CefString& key) = 0;
  // Own enumerable keys in insertion order.
  virtual bool GetKeys(std::vector<CefString>& keys) = 0;
  virtual int GetArrayLength() = 0;

  // Calls this function in its context; null when it threw (see GetException).
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                const CefV8ValueList& arguments) = 0;
  virtual CefString GetException() = 0;
};

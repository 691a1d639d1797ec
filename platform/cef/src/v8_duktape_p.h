// Engine-backed contexts and values; not part of the interface.
#pragma once

#include <cef/cef_v8.h>

#include <duktape.h>

#include <string>
#include <vector>

namespace cefimpl {

class V8ValueImpl;

class V8ExceptionImpl : public CefV8Exception {
 public:
  explicit V8ExceptionImpl(const CefString& message) : message_(message) {}
  CefString GetMessage() override { return message_; }

 private:
  CefString message_;
};

// One heap per context. Objects handed out as values are kept in a table of the
// heap's stash under a number until the value is released.
class V8ContextImpl : public CefV8Context {
 public:
  explicit V8ContextImpl(CefRefPtr<CefFrame> frame);
  ~V8ContextImpl() override;

  static V8ContextImpl* FromHeap(duk_context* ctx);
  static V8ContextImpl* Current();

  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  // The frame owns its context; it detaches itself when it goes.
  void DetachFrame() { frame_ = nullptr; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Value> GetGlobal() override;
  bool Enter() override;
  bool Exit() override;
  bool IsValid() override { return heap_ != nullptr; }
  bool IsSame(CefRefPtr<CefV8Context> that) override;
  bool Eval(const CefString& code, const CefString& scriptUrl, int startLine,
            CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) override;

  duk_context* heap() const { return heap_; }
  // The value at idx as a value of this layer (objects are kept until released).
  CefRefPtr<CefV8Value> ToValue(duk_idx_t idx);
  // Pushes value; an object of another heap, or a null value, pushes undefined.
  void Push(CefRefPtr<CefV8Value> value);
  uint32_t Keep(duk_idx_t idx);
  void PushKept(uint32_t id);
  void Drop(uint32_t id);
  CefString ErrorText(duk_idx_t idx);
  const CefString& LastError() const { return lastError_; }

  // Runs fn protected over the nargs values on top of the stack and leaves its one
  // result there (the error when it threw, with its text in *error). Every engine
  // call that can run script or throw goes through here. An error met inside a
  // native function's call is kept for that call to throw into the page.
  bool Protected(duk_safe_call_function fn, void* udata, duk_idx_t nargs, CefString* error);
  // Brackets one native function's call; End answers the kept id of the first
  // error met in it (0 for none), which the caller pushes and drops.
  void BeginNativeCall() { nativeCalls_.push_back(0); }
  uint32_t EndNativeCall();

  // For tests: the values held for this layer, and the contexts entered now.
  size_t KeptCount() const { return kept_; }
  void SetNextKeptIdForTests(uint32_t id) { nextRef_ = id; }
  static size_t EnteredCount();

 private:
  duk_context* heap_ = nullptr;
  CefFrame* frame_;  // not owned: the frame holds the context
  uint32_t nextRef_ = 1;
  size_t kept_ = 0;
  CefString lastError_;
  // One entry per native call running now, innermost last: its first error's id.
  std::vector<uint32_t> nativeCalls_;
};

class V8ValueImpl : public CefV8Value {
 public:
  enum Kind { kUndefined, kNull, kBool, kNumber, kString, kObject };
  ~V8ValueImpl() override;

  bool IsValid() override { return true; }
  bool IsUndefined() override { return kind_ == kUndefined; }
  bool IsNull() override { return kind_ == kNull; }
  bool IsBool() override { return kind_ == kBool; }
  bool IsInt() override;
  bool IsUInt() override;
  bool IsDouble() override { return kind_ == kNumber; }
  bool IsString() override { return kind_ == kString; }
  bool IsObject() override { return kind_ == kObject; }
  bool IsArray() override { return isArray_; }
  bool IsFunction() override { return isFunction_; }

  bool GetBoolValue() override { return kind_ == kBool && bool_; }
  int32_t GetIntValue() override;
  uint32_t GetUIntValue() override;
  double GetDoubleValue() override { return kind_ == kNumber ? number_ : 0; }
  CefString GetStringValue() override { return kind_ == kString ? string_ : CefString(); }
  CefString GetFunctionName() override;
  CefRefPtr<CefV8Handler> GetFunctionHandler() override;

  bool HasValue(const CefString& key) override;
  bool HasValue(int index) override;
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override;
  CefRefPtr<CefV8Value> GetValue(int index) override;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                cef_v8_propertyattribute_t attribute) override;
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override;
  bool DeleteValue(const CefString& key) override;
  bool GetKeys(std::vector<CefString>& keys) override;
  int GetArrayLength() override;
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override;
  // The script error the last operation on this value met, empty when it met none. A
  // failed read answers null (GetValue), false (HasValue, GetKeys, ...) or 0; met inside
  // a native function's call, the error is also thrown into the page when it returns.
  CefString GetException() override { return exception_; }

  Kind kind_ = kUndefined;
  bool bool_ = false;
  double number_ = 0;
  CefString string_;
  bool isArray_ = false;
  bool isFunction_ = false;
  CefRefPtr<V8ContextImpl> context_;  // objects only
  uint32_t ref_ = 0;
  CefString exception_;

 private:
  // Runs fn protected over this object and nargs more values pushed by push; the
  // outcome is recorded as this value's exception. Leaves one result on the stack.
  template <class Push>
  bool Run(duk_safe_call_function fn, void* udata, duk_idx_t nargs, Push push);
};

template <class Push>
bool V8ValueImpl::Run(duk_safe_call_function fn, void* udata, duk_idx_t nargs, Push push) {
  context_->PushKept(ref_);
  push(context_->heap());
  exception_ = CefString();
  return context_->Protected(fn, udata, nargs + 1, &exception_);
}

}  // namespace cefimpl

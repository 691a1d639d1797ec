// Property access and calls on engine objects. Every engine call that can throw
// (getters, setters, proxies, the called function) runs protected.
#include "v8_duktape_p.h"

#include <cstdint>

namespace cefimpl {
namespace {

// A protected call works on the caller's stack frame: arguments are addressed from
// the top, never from index 0.
duk_ret_t GetProperty(duk_context* ctx, void*) {
  duk_get_prop(ctx, -2);
  return 1;
}

duk_ret_t PutProperty(duk_context* ctx, void*) {
  duk_put_prop(ctx, -3);
  return 0;
}

duk_ret_t DefineProperty(duk_context* ctx, void* udata) {
  duk_def_prop(ctx, -3, *static_cast<duk_uint_t*>(udata));
  return 0;
}

duk_ret_t DeleteProperty(duk_context* ctx, void*) {
  duk_del_prop(ctx, -2);
  return 0;
}

duk_ret_t HasProperty(duk_context* ctx, void*) {
  duk_push_boolean(ctx, duk_has_prop(ctx, -2));
  return 1;
}

void PushKey(duk_context* ctx, const CefString& key) {
  std::string text = key.ToString();
  duk_push_lstring(ctx, text.data(), text.size());
}

}  // namespace

bool V8ValueImpl::HasValue(const CefString& key) {
  if (kind_ != kObject) return false;
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  PushKey(ctx, key);
  bool has = duk_safe_call(ctx, HasProperty, nullptr, 2, 1) == 0 && duk_get_boolean(ctx, -1);
  duk_pop(ctx);
  return has;
}

bool V8ValueImpl::HasValue(int index) {
  if (kind_ != kObject || index < 0) return false;
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  duk_push_int(ctx, index);
  bool has = duk_safe_call(ctx, HasProperty, nullptr, 2, 1) == 0 && duk_get_boolean(ctx, -1);
  duk_pop(ctx);
  return has;
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(const CefString& key) {
  if (kind_ != kObject) return nullptr;
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  PushKey(ctx, key);
  CefRefPtr<CefV8Value> value;
  if (duk_safe_call(ctx, GetProperty, nullptr, 2, 1) == 0) value = context_->ToValue(-1);
  duk_pop(ctx);
  return value;
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(int index) {
  if (kind_ != kObject || index < 0) return nullptr;
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  duk_push_int(ctx, index);
  CefRefPtr<CefV8Value> value;
  if (duk_safe_call(ctx, GetProperty, nullptr, 2, 1) == 0) value = context_->ToValue(-1);
  duk_pop(ctx);
  return value;
}

bool V8ValueImpl::SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                           cef_v8_propertyattribute_t attribute) {
  if (kind_ != kObject) return false;
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  PushKey(ctx, key);
  context_->Push(value);
  int rc;
  if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
    rc = duk_safe_call(ctx, PutProperty, nullptr, 3, 1);
  } else {
    duk_uint_t flags = DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE |
                       DUK_DEFPROP_HAVE_ENUMERABLE | DUK_DEFPROP_HAVE_CONFIGURABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= DUK_DEFPROP_WRITABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= DUK_DEFPROP_ENUMERABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) flags |= DUK_DEFPROP_CONFIGURABLE;
    rc = duk_safe_call(ctx, DefineProperty, &flags, 3, 1);
  }
  duk_pop(ctx);
  return rc == 0;
}

bool V8ValueImpl::SetValue(int index, CefRefPtr<CefV8Value> value) {
  if (kind_ != kObject || index < 0) return false;
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  duk_push_int(ctx, index);
  context_->Push(value);
  int rc = duk_safe_call(ctx, PutProperty, nullptr, 3, 1);
  duk_pop(ctx);
  return rc == 0;
}

bool V8ValueImpl::DeleteValue(const CefString& key) {
  if (kind_ != kObject) return false;
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  PushKey(ctx, key);
  int rc = duk_safe_call(ctx, DeleteProperty, nullptr, 2, 1);
  duk_pop(ctx);
  return rc == 0;
}

bool V8ValueImpl::GetKeys(std::vector<CefString>& keys) {
  keys.clear();
  if (kind_ != kObject) return false;
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
  while (duk_next(ctx, -1, 0)) {
    duk_size_t size = 0;
    const char* text = duk_to_lstring(ctx, -1, &size);
    keys.push_back(CefString(std::string(text, size)));
    duk_pop(ctx);
  }
  duk_pop_2(ctx);
  return true;
}

int V8ValueImpl::GetArrayLength() {
  if (!isArray_) return 0;
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  duk_size_t length = duk_get_length(ctx, -1);
  duk_pop(ctx);
  return length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) {
  exception_ = CefString();
  if (!isFunction_) return nullptr;
  CefRefPtr<V8ContextImpl> context = context_;
  duk_context* ctx = context->heap();
  context->Enter();
  context->PushKept(ref_);
  context->Push(object);
  for (const CefRefPtr<CefV8Value>& argument : arguments) context->Push(argument);
  CefRefPtr<CefV8Value> result;
  if (duk_pcall_method(ctx, static_cast<duk_idx_t>(arguments.size())) == 0)
    result = context->ToValue(-1);
  else
    exception_ = context->ErrorText(-1);
  duk_pop(ctx);
  context->Exit();
  return result;
}

}  // namespace cefimpl

// Property access and calls on engine objects. Every engine call that can throw
// (getters, setters, proxies, the called function) runs protected.
#include "v8_duktape_p.h"

#include "engine_text_p.h"

#include <cstdint>

namespace cefimpl {
namespace {

// A protected call works on the caller's stack frame: arguments are addressed from
// the top, never from index 0.
duk_ret_t GetProperty(duk_context* ctx, void*) {
  // The key is on top and the object below it; the key is replaced by the property's value.
  duk_get_prop(ctx, -2);
  return 1;
}

duk_ret_t PutProperty(duk_context* ctx, void*) {
  // From the top: value, key, object. Returning 0 still leaves one value for the caller to pop,
  // since the protected call fills the missing result with undefined.
  duk_put_prop(ctx, -3);
  return 0;
}

duk_ret_t DefineProperty(duk_context* ctx, void* udata) {
  // udata points to the caller's flags, which live until the protected call returns.
  duk_def_prop(ctx, -3, *static_cast<duk_uint_t*>(udata));
  return 0;
}

duk_ret_t DeleteProperty(duk_context* ctx, void*) {
  duk_del_prop(ctx, -2);
  return 0;
}

duk_ret_t HasProperty(duk_context* ctx, void*) {
  // Finds inherited properties too, like the in operator.
  duk_push_boolean(ctx, duk_has_prop(ctx, -2));
  return 1;
}

duk_ret_t OwnKeys(duk_context* ctx, void*) {
  const duk_idx_t object = duk_get_top_index(ctx);
  duk_push_array(ctx);
  // Lists enumerable own properties only, so a name set with DONTENUM does not appear.
  duk_enum(ctx, object, DUK_ENUM_OWN_PROPERTIES_ONLY);
  duk_uarridx_t n = 0;
  while (duk_next(ctx, -1, 0)) {
    duk_to_string(ctx, -1);
    // Above the object lie the array, the enumerator and the key, so the array is at -3. Popping
    // the enumerator afterwards leaves the array as the result.
    duk_put_prop_index(ctx, -3, n++);
  }
  duk_pop(ctx);
  return 1;
}

duk_ret_t Length(duk_context* ctx, void*) {
  duk_push_uint(ctx, static_cast<duk_uint_t>(duk_get_length(ctx, -1)));
  return 1;
}

void PushKey(duk_context* ctx, const CefString& key) {
  PushText(ctx, key);
}

}  // namespace

bool V8ValueImpl::HasValue(const CefString& key) {
  if (kind_ != kObject) return false;
  duk_context* ctx = context_->heap();
  // After a failure the top is the error, not a boolean, so it is read only on success; the pop is
  // needed either way.
  bool has = Run(HasProperty, nullptr, 1, [&](duk_context* c) { PushKey(c, key); }) &&
             duk_get_boolean(ctx, -1);
  duk_pop(ctx);
  return has;
}

bool V8ValueImpl::HasValue(int index) {
  if (kind_ != kObject || index < 0) return false;
  duk_context* ctx = context_->heap();
  bool has = Run(HasProperty, nullptr, 1, [&](duk_context* c) { duk_push_int(c, index); }) &&
             duk_get_boolean(ctx, -1);
  duk_pop(ctx);
  return has;
}

// Null means this is no object or the read threw. A property that does not exist gives a value of
// kind undefined instead.
CefRefPtr<CefV8Value> V8ValueImpl::GetValue(const CefString& key) {
  if (kind_ != kObject) return nullptr;
  CefRefPtr<CefV8Value> value;
  if (Run(GetProperty, nullptr, 1, [&](duk_context* c) { PushKey(c, key); }))
    value = context_->ToValue(-1);
  duk_pop(context_->heap());
  return value;
}

CefRefPtr<CefV8Value> V8ValueImpl::GetValue(int index) {
  if (kind_ != kObject || index < 0) return nullptr;
  CefRefPtr<CefV8Value> value;
  if (Run(GetProperty, nullptr, 1, [&](duk_context* c) { duk_push_int(c, index); }))
    value = context_->ToValue(-1);
  duk_pop(context_->heap());
  return value;
}

bool V8ValueImpl::SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                           cef_v8_propertyattribute_t attribute) {
  if (kind_ != kObject) return false;
  auto push = [&](duk_context* c) {
    // Key first, then value: PutProperty and DefineProperty both expect this order. An object of
    // another context is stored as undefined, as Push decides.
    PushKey(c, key);
    context_->Push(value);
  };
  bool ok;
  // Without attributes this is an ordinary assignment that may run setters; with them the property
  // is defined directly.
  if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
    ok = Run(PutProperty, nullptr, 2, push);
  } else {
    // The HAVE flags make all three attributes explicit, so a cleared one is really turned off.
    // READONLY alone gives a property that is enumerable and configurable but not writable.
    duk_uint_t flags = DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE |
                       DUK_DEFPROP_HAVE_ENUMERABLE | DUK_DEFPROP_HAVE_CONFIGURABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= DUK_DEFPROP_WRITABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= DUK_DEFPROP_ENUMERABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) flags |= DUK_DEFPROP_CONFIGURABLE;
    ok = Run(DefineProperty, &flags, 2, push);
  }
  duk_pop(context_->heap());
  return ok;
}

bool V8ValueImpl::SetValue(int index, CefRefPtr<CefV8Value> value) {
  if (kind_ != kObject || index < 0) return false;
  bool ok = Run(PutProperty, nullptr, 2, [&](duk_context* c) {
    duk_push_int(c, index);
    context_->Push(value);
  });
  duk_pop(context_->heap());
  return ok;
}

// True says that the deletion did not throw; a key that was not there gives true as well.
bool V8ValueImpl::DeleteValue(const CefString& key) {
  if (kind_ != kObject) return false;
  bool ok = Run(DeleteProperty, nullptr, 1, [&](duk_context* c) { PushKey(c, key); });
  duk_pop(context_->heap());
  return ok;
}

// A proxy's ownKeys trap, or a key that cannot be made a string, may throw: the
// names are gathered into an array of strings inside the protected call.
bool V8ValueImpl::GetKeys(std::vector<CefString>& keys) {
  keys.clear();
  if (kind_ != kObject) return false;
  duk_context* ctx = context_->heap();
  const bool ok = Run(OwnKeys, nullptr, 0, [](duk_context*) {});
  if (ok) {
    // The result is a fresh array of strings, so reading it runs no page code and needs no
    // protection.
    const duk_size_t count = duk_get_length(ctx, -1);
    for (duk_size_t i = 0; i < count; ++i) {
      duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
      keys.push_back(ReadText(ctx, -1));
      duk_pop(ctx);
    }
  }
  duk_pop(ctx);
  return ok;
}

int V8ValueImpl::GetArrayLength() {
  if (!isArray_) return 0;
  duk_context* ctx = context_->heap();
  duk_size_t length = 0;
  // A failed read counts as length 0.
  if (Run(Length, nullptr, 0, [](duk_context*) {})) length = duk_get_uint(ctx, -1);
  duk_pop(ctx);
  // An array's length can reach 4294967295, more than an int holds, so it is capped at 2147483647.
  return length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
}

CefRefPtr<CefV8Value> V8ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) {
  // Cleared before the function check, so an error from an earlier call does not outlast a new
  // one.
  exception_ = CefString();
  if (!isFunction_) return nullptr;
  // The called script may release this value; the local reference keeps the context usable for the
  // pop and Exit.
  CefRefPtr<V8ContextImpl> context = context_;
  duk_context* ctx = context->heap();
  context->Enter();
  context->PushKept(ref_);
  // duk_pcall_method expects function, this, then the arguments. A null object makes this
  // undefined.
  context->Push(object);
  for (const CefRefPtr<CefV8Value>& argument : arguments) context->Push(argument);
  CefRefPtr<CefV8Value> result;
  // The call takes all of these off and leaves one result or error. An error is stored as text in
  // exception_ and the return value stays null.
  if (duk_pcall_method(ctx, static_cast<duk_idx_t>(arguments.size())) == 0)
    result = context->ToValue(-1);
  else
    exception_ = context->ErrorText(-1);
  duk_pop(ctx);
  context->Exit();
  return result;
}

}  // namespace cefimpl

/*
 * Implements the V8 interface on Duktape, with one engine heap for each context. Values cross
 * through ToValue and Push: primitives are copied, while objects stay in the heap under a numbered
 * reference that the C++ value drops when it dies. Page calls to native functions go through
 * CallHandler, which enters the context, runs the CefV8Handler and turns its outcome into a result
 * or a throw. Code working on the engine stack must leave it balanced, as the methods here address
 * values from the top.
 */
#include <cef/cef_v8.h>

#include "v8_duktape_p.h"

#include "engine_text_p.h"

#include <duktape.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace cefimpl {
namespace {

// Contexts entered on this thread, innermost last. A context entered twice is listed twice, and
// the raw pointers keep nothing alive.
thread_local std::vector<V8ContextImpl*> t_entered;

// Hidden symbols cannot be named by page script, so a page can neither read nor replace the
// pointers stored under them.
const char kContextKey[] = DUK_HIDDEN_SYMBOL("kelContext");
const char kRefsKey[] = DUK_HIDDEN_SYMBOL("kelRefs");
const char kHandlerKey[] = DUK_HIDDEN_SYMBOL("kelHandler");

// The engine calls this only for errors outside any protected call; every call
// made here is protected, so reaching it is a fault of this layer.
void FatalError(void*, const char*) {
  std::abort();
}

// Owned by the engine function that carries it: CreateFunction allocates it and FinalizeFunction
// deletes it.
struct HandlerBox {
  CefRefPtr<CefV8Handler> handler;
  CefString name;
};

// Only our own native functions carry a box; reading the hidden key of anything
// else (a proxy, say) could run page script.
HandlerBox* GetHandlerBox(duk_context* ctx, duk_idx_t idx) {
  if (!duk_is_c_function(ctx, idx)) return nullptr;
  duk_get_prop_string(ctx, idx, kHandlerKey);
  // The pointer is null for a native function without a box, such as an engine built-in.
  auto* box = static_cast<HandlerBox*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return box;
}

duk_ret_t FinalizeFunction(duk_context* ctx) {
  duk_get_prop_string(ctx, 0, kHandlerKey);
  delete static_cast<HandlerBox*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  // The stored pointer is cleared so that a second run of the finalizer deletes null instead of
  // the same box again.
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, 0, kHandlerKey);
  return 0;
}

// What a native function's call ends with.
enum class Outcome { kResult, kThrowText, kThrowValue, kNoMemory };

// Runs the handler with the C++ objects scoped here, so that nothing of them is
// alive when the caller throws into the engine. Leaves the result, the error text
// or the page's own error value pushed.
Outcome RunHandler(duk_context* ctx) {
  V8ContextImpl* context = V8ContextImpl::FromHeap(ctx);
  duk_push_current_function(ctx);
  HandlerBox* box = GetHandlerBox(ctx, -1);
  duk_pop(ctx);
  // With no handler to ask, the call yields undefined to the page rather than an error.
  if (!box || !box->handler || !context) {
    duk_push_undefined(ctx);
    return Outcome::kResult;
  }
  // The call works on its own reference and name, so it does not depend on the box while the
  // handler runs.
  CefRefPtr<CefV8Handler> handler = box->handler;
  CefString name = box->name;
  // The function is made with DUK_VARARGS, so the stack top equals the number of arguments the
  // page really passed. It must be read before anything else is pushed.
  duk_idx_t count = duk_get_top(ctx);
  CefV8ValueList arguments;
  for (duk_idx_t i = 0; i < count; ++i) arguments.push_back(context->ToValue(i));
  duk_push_this(ctx);
  CefRefPtr<CefV8Value> self = context->ToValue(-1);
  duk_pop(ctx);
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  // Opens a slot in which Protected notes the first page error caught while the handler runs;
  // EndNativeCall closes it. The two must pair up even when Execute runs out of memory, which is
  // why bad_alloc is caught between them.
  context->BeginNativeCall();
  bool entered = false, handled = false, noMemory = false;
  try {
    entered = context->Enter();
    handled = handler->Execute(name, self, arguments, retval, exception);
  } catch (const std::bad_alloc&) {
    noMemory = true;
  }
  if (entered) context->Exit();
  const uint32_t error = context->EndNativeCall();
  if (noMemory) {
    // The kept error will not be thrown, so its reference is dropped here or it would stay in the
    // heap's table.
    if (error) context->Drop(error);
    return Outcome::kNoMemory;
  }
  // A page error met during the handler is thrown on as the same value, unless the handler set its
  // own exception text. Then the text wins and the pushed value is popped.
  if (error) {
    context->PushKept(error);
    context->Drop(error);
    if (exception.empty()) return Outcome::kThrowValue;
    duk_pop(ctx);
  }
  if (!exception.empty()) {
    PushText(ctx, exception);
    return Outcome::kThrowText;
  }
  // A return value counts only if the handler also said it handled the call; otherwise the page
  // gets undefined.
  if (handled && retval)
    context->Push(retval);
  else
    duk_push_undefined(ctx);
  return Outcome::kResult;
}

// The engine calls it through C frames, which no exception may cross: a call that runs
// out of memory throws into the page instead.
Outcome RunHandlerOrNoMemory(duk_context* ctx) {
  try {
    return RunHandler(ctx);
  } catch (const std::bad_alloc&) {
    return Outcome::kNoMemory;
  }
}

duk_ret_t CallHandler(duk_context* ctx) {
  switch (RunHandlerOrNoMemory(ctx)) {
    case Outcome::kNoMemory:
      duk_push_error_object(ctx, DUK_ERR_RANGE_ERROR, "out of memory");
      // duk_throw does not return, so these cases do not run into the next one.
      duk_throw(ctx);
    case Outcome::kThrowText:
      // The message is set as a value, not formatted: a format stops at a NUL.
      duk_push_error_object(ctx, DUK_ERR_ERROR, "");
      // RunHandler left the text below the new error object. After the swap the text is on top,
      // where duk_put_prop_string takes it, and the error is left to be thrown.
      duk_swap_top(ctx, -2);
      duk_put_prop_string(ctx, -2, "message");
      duk_throw(ctx);
    case Outcome::kThrowValue:
      duk_throw(ctx);
    case Outcome::kResult:
      break;
  }
  // Tells the engine that the value on top of the stack is the result.
  return 1;
}

bool IsWhole(double d, double low, double high) {
  // The finite test comes first since infinity equals its own floor. 3.0 is whole, 3.5 is not.
  return std::isfinite(d) && std::floor(d) == d && d >= low && d <= high;
}

}  // namespace

V8ContextImpl::V8ContextImpl(CefRefPtr<CefFrame> frame) : frame_(frame.get()) {
  heap_ = duk_create_heap(nullptr, nullptr, nullptr, nullptr, FatalError);
  // A context without a heap stays constructed but unusable; Create discards it, and methods such
  // as Eval and GetGlobal test for it.
  if (!heap_) return;
  duk_push_global_stash(heap_);
  // The global stash is out of the page's reach. It holds the way back from heap to context, used
  // by FromHeap, and the table of kept values that Keep, PushKept and Drop share.
  duk_push_pointer(heap_, this);
  duk_put_prop_string(heap_, -2, kContextKey);
  duk_push_object(heap_);
  duk_put_prop_string(heap_, -2, kRefsKey);
  duk_pop(heap_);
}

V8ContextImpl::~V8ContextImpl() {
  // Destroying the heap also runs the finalizers of the functions left in it, which frees their
  // handler boxes.
  if (heap_) duk_destroy_heap(heap_);
}

V8ContextImpl* V8ContextImpl::FromHeap(duk_context* ctx) {
  duk_push_global_stash(ctx);
  duk_get_prop_string(ctx, -1, kContextKey);
  auto* context = static_cast<V8ContextImpl*>(duk_get_pointer(ctx, -1));
  duk_pop_2(ctx);
  return context;
}

V8ContextImpl* V8ContextImpl::Current() {
  return t_entered.empty() ? nullptr : t_entered.back();
}

size_t V8ContextImpl::EnteredCount() {
  return t_entered.size();
}

bool V8ContextImpl::Protected(duk_safe_call_function fn, void* udata, duk_idx_t nargs,
                              CefString* error) {
  // Consumes the nargs pushed values and leaves exactly one, the result or the error, so the
  // caller pops once in both cases.
  if (duk_safe_call(heap_, fn, udata, nargs, 1) == DUK_EXEC_SUCCESS) return true;
  *error = ErrorText(-1);
  // Only the first error of the innermost native call is kept; a slot that is not 0 already holds
  // one. ErrorText worked on a copy, so the error is still on top.
  if (!nativeCalls_.empty() && nativeCalls_.back() == 0) nativeCalls_.back() = Keep(-1);
  return false;
}

uint32_t V8ContextImpl::EndNativeCall() {
  const uint32_t error = nativeCalls_.empty() ? 0 : nativeCalls_.back();
  if (!nativeCalls_.empty()) nativeCalls_.pop_back();
  return error;
}

bool V8ContextImpl::Enter() {
  t_entered.push_back(this);
  return true;
}

bool V8ContextImpl::Exit() {
  // Searches from the innermost entry, so with A, B, A entered, A's Exit removes the last A and
  // leaves A, B. The context need not be on top; false means it was not entered on this thread.
  for (size_t i = t_entered.size(); i-- > 0;)
    if (t_entered[i] == this) {
      t_entered.erase(t_entered.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  return false;
}

bool V8ContextImpl::IsSame(CefRefPtr<CefV8Context> that) {
  // Compared as interface pointers; a null argument is simply not the same.
  return that.get() == static_cast<CefV8Context*>(this);
}

CefRefPtr<CefBrowser> V8ContextImpl::GetBrowser() {
  return frame_ ? frame_->GetBrowser() : nullptr;
}

CefRefPtr<CefV8Value> V8ContextImpl::GetGlobal() {
  if (!heap_) return nullptr;
  duk_push_global_object(heap_);
  CefRefPtr<CefV8Value> global = ToValue(-1);
  duk_pop(heap_);
  return global;
}

uint32_t V8ContextImpl::Keep(duk_idx_t idx) {
  // The two pushes below would shift a negative index: with three values on the stack, -1 becomes
  // 2 and still names the same value afterwards.
  idx = duk_normalize_index(heap_, idx);
  duk_push_global_stash(heap_);
  duk_get_prop_string(heap_, -1, kRefsKey);
  // Ids wrap after 2^32 values: 0 means none, and an id still held names its own value.
  uint32_t id = nextRef_++;
  while (id == 0 || duk_has_prop_index(heap_, -1, id)) id = nextRef_++;
  duk_dup(heap_, idx);
  duk_put_prop_index(heap_, -2, id);
  duk_pop_2(heap_);
  ++kept_;
  return id;
}

void V8ContextImpl::PushKept(uint32_t id) {
  duk_push_global_stash(heap_);
  duk_get_prop_string(heap_, -1, kRefsKey);
  duk_get_prop_index(heap_, -1, id);
  // The stack holds stash, table, value. Removing the second from the top twice leaves just the
  // value.
  duk_remove(heap_, -2);
  duk_remove(heap_, -2);
}

// Must be called once for an id from Keep. Afterwards the engine may collect the value, and Keep
// may hand out the id again after a wrap.
void V8ContextImpl::Drop(uint32_t id) {
  duk_push_global_stash(heap_);
  duk_get_prop_string(heap_, -1, kRefsKey);
  duk_del_prop_index(heap_, -1, id);
  duk_pop_2(heap_);
  --kept_;
}

// Leaves the engine stack as it was. A new V8ValueImpl stands for undefined until a kind is set,
// so types without a case below need no handling.
CefRefPtr<CefV8Value> V8ContextImpl::ToValue(duk_idx_t idx) {
  auto* value = new V8ValueImpl;
  // The engine keeps symbols as strings with a marker byte: they are no text.
  if (duk_is_symbol(heap_, idx)) return value;
  switch (duk_get_type(heap_, idx)) {
    case DUK_TYPE_NULL:
      value->kind_ = V8ValueImpl::kNull;
      break;
    case DUK_TYPE_BOOLEAN:
      value->kind_ = V8ValueImpl::kBool;
      value->bool_ = duk_get_boolean(heap_, idx) != 0;
      break;
    case DUK_TYPE_NUMBER:
      value->kind_ = V8ValueImpl::kNumber;
      value->number_ = duk_get_number(heap_, idx);
      break;
    case DUK_TYPE_STRING:
      value->kind_ = V8ValueImpl::kString;
      value->string_ = ReadText(heap_, idx);
      break;
    case DUK_TYPE_OBJECT:
      value->kind_ = V8ValueImpl::kObject;
      value->isArray_ = duk_is_array(heap_, idx) != 0;
      value->isFunction_ = duk_is_function(heap_, idx) != 0;
      value->context_ = this;
      // Wrapping one object twice gives two ids; each wrapper drops its own, so neither can
      // release the other's hold.
      value->ref_ = Keep(idx);
      break;
    default:
      break;  // undefined, and engine-only types such as buffers
  }
  return value;
}

// Pushes exactly one value whatever it is given, null included. Callers such as ExecuteFunction
// count on that for their argument count.
void V8ContextImpl::Push(CefRefPtr<CefV8Value> value) {
  auto* v = value ? dynamic_cast<V8ValueImpl*>(value.get()) : nullptr;
  if (!v) {
    duk_push_undefined(heap_);
    return;
  }
  switch (v->kind_) {
    case V8ValueImpl::kNull:
      duk_push_null(heap_);
      break;
    case V8ValueImpl::kBool:
      duk_push_boolean(heap_, v->bool_);
      break;
    case V8ValueImpl::kNumber:
      duk_push_number(heap_, v->number_);
      break;
    case V8ValueImpl::kString:
      PushText(heap_, v->string_);
      break;
    case V8ValueImpl::kObject:
      // Objects cross no heap: another context's object arrives as undefined.
      if (v->context_.get() == this)
        PushKept(v->ref_);
      else
        duk_push_undefined(heap_);
      break;
    default:
      duk_push_undefined(heap_);
  }
}

bool V8ContextImpl::Eval(const CefString& code, const CefString& scriptUrl, int,
                         CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) {
  retval = nullptr;
  exception = nullptr;
  if (!heap_) return false;
  // The script may cause the last outside reference to this context to go; this one keeps the heap
  // until the stack is cleaned up.
  CefRefPtr<V8ContextImpl> keep(this);
  Enter();
  PushText(heap_, code);
  PushText(heap_, scriptUrl);
  // Compiling replaces code and url with a function or an error, and the call replaces the
  // function with a result or an error. If compiling fails the call is skipped, so one value is
  // left in all cases for the pop below.
  bool ok = duk_pcompile(heap_, DUK_COMPILE_EVAL) == 0 && duk_pcall(heap_, 0) == 0;
  if (ok) {
    retval = ToValue(-1);
  } else {
    exception = new V8ExceptionImpl(ErrorText(-1));
    lastError_ = exception->GetMessage();
  }
  duk_pop(heap_);
  Exit();
  return ok;
}

// Reads a copy, so that the error itself stays where it is.
CefString V8ContextImpl::ErrorText(duk_idx_t idx) {
  duk_dup(heap_, idx);
  // The safe form yields text even when the value's own toString throws.
  duk_safe_to_string(heap_, -1);
  CefString text = ReadText(heap_, -1);
  duk_pop(heap_);
  return text;
}

V8ValueImpl::~V8ValueImpl() {
  // Releases the heap's hold on the object. Primitives have no context and so nothing to drop.
  if (context_ && context_->heap()) context_->Drop(ref_);
}

bool V8ValueImpl::IsInt() {
  // Judged by value, not by how it was made: 2.0 passes both this and IsUInt, -1 passes only this
  // one.
  return kind_ == kNumber && IsWhole(number_, INT32_MIN, INT32_MAX);
}

bool V8ValueImpl::IsUInt() {
  return kind_ == kNumber && IsWhole(number_, 0, UINT32_MAX);
}

// Saturates and cuts toward zero: 3e9 gives 2147483647, -2.7 gives -2, NaN and the infinities give
// 0. The limits are tested first because casting a double outside the range is undefined.
int32_t V8ValueImpl::GetIntValue() {
  if (kind_ != kNumber || !std::isfinite(number_)) return 0;
  if (number_ <= INT32_MIN) return INT32_MIN;
  if (number_ >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(number_);
}

uint32_t V8ValueImpl::GetUIntValue() {
  // Negative numbers become 0 instead of wrapping around; 5e9 gives 4294967295.
  if (kind_ != kNumber || !std::isfinite(number_) || number_ <= 0) return 0;
  if (number_ >= UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(number_);
}

CefString V8ValueImpl::GetFunctionName() {
  if (!isFunction_) return CefString();
  duk_context* ctx = context_->heap();
  context_->PushKept(ref_);
  HandlerBox* box = GetHandlerBox(ctx, -1);
  duk_pop(ctx);
  // The box outlives the pop because ref_ still holds the function. Reading the name from it runs
  // no page script.
  if (box) return box->name;
  CefString name;
  // A page's function may be a proxy whose trap throws.
  if (Run([](duk_context* c, void*) -> duk_ret_t {
        duk_get_prop_string(c, -1, "name");
        return 1;
      },
          nullptr, 0, [](duk_context*) {}) &&
      duk_is_string(ctx, -1))
    name = ReadText(ctx, -1);
  duk_pop(ctx);
  return name;
}

// Null also for functions written in page script, as they carry no box.
CefRefPtr<CefV8Handler> V8ValueImpl::GetFunctionHandler() {
  if (!isFunction_) return nullptr;
  context_->PushKept(ref_);
  HandlerBox* box = GetHandlerBox(context_->heap(), -1);
  duk_pop(context_->heap());
  return box ? box->handler : nullptr;
}

}  // namespace cefimpl

using cefimpl::V8ContextImpl;
using cefimpl::V8ValueImpl;

CefRefPtr<CefV8Context> CefV8Context::Create(CefRefPtr<CefFrame> frame) {
  CefRefPtr<V8ContextImpl> context(new V8ContextImpl(frame));
  // When the heap could not be made, the local reference releases the half-built context.
  return context->heap() ? context : nullptr;
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  return V8ContextImpl::Current();
}

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return new V8ValueImpl;
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  auto* v = new V8ValueImpl;
  v->kind_ = V8ValueImpl::kNull;
  return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
  auto* v = new V8ValueImpl;
  v->kind_ = V8ValueImpl::kBool;
  v->bool_ = value;
  return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32_t value) {
  // A double holds every 32-bit integer exactly, signed or unsigned, so nothing is lost and IsInt
  // still holds.
  return CreateDouble(value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32_t value) {
  return CreateDouble(value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) {
  auto* v = new V8ValueImpl;
  v->kind_ = V8ValueImpl::kNumber;
  v->number_ = value;
  return v;
}

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  auto* v = new V8ValueImpl;
  v->kind_ = V8ValueImpl::kString;
  v->string_ = value;
  return v;
}

namespace {

// Makes a heap object in the current context with make() and wraps it.
template <class Make>
CefRefPtr<CefV8Value> CreateInCurrent(Make make) {
  // Objects need a heap to live in, so outside an entered context the result is null. make must
  // leave exactly one new value on the stack.
  V8ContextImpl* context = V8ContextImpl::Current();
  if (!context || !context->heap()) return nullptr;
  duk_context* ctx = context->heap();
  make(ctx);
  CefRefPtr<CefV8Value> value = context->ToValue(-1);
  duk_pop(ctx);
  return value;
}

}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateObject(void*, void*) {
  return CreateInCurrent([](duk_context* ctx) { duk_push_object(ctx); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  return CreateInCurrent([length](duk_context* ctx) {
    duk_push_array(ctx);
    // Elements are stored, not just a length: for 3, the keys 0, 1 and 2 exist with the value
    // undefined. A negative length gives an empty array.
    for (int i = 0; i < length; ++i) {
      duk_push_undefined(ctx);
      duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
  });
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler) {
  if (!handler) return nullptr;
  return CreateInCurrent([&](duk_context* ctx) {
    duk_push_c_function(ctx, cefimpl::CallHandler, DUK_VARARGS);
    // From here the function owns the box; the finalizer set below deletes it when the function is
    // collected or the heap destroyed.
    duk_push_pointer(ctx, new cefimpl::HandlerBox{handler, name});
    duk_put_prop_string(ctx, -2, cefimpl::kHandlerKey);
    duk_push_c_function(ctx, cefimpl::FinalizeFunction, 1);
    duk_set_finalizer(ctx, -2);
    duk_push_string(ctx, "name");
    cefimpl::PushText(ctx, name);
    // Defined with force because a function's name cannot be changed by plain assignment. Key and
    // text lie above the function, hence -3.
    duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
  });
}

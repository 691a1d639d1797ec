/*
 * Converts text both ways through wide strings, handing over explicit byte lengths so that an
 * embedded NUL does not cut it; a value that is no string becomes null with size 0.
 */
#include "engine_text_p.h"

#include <tessel/StringExt.h>

#include <string>

namespace cefimpl {

void PushText(duk_context* ctx, const CefString& text) {
  const std::string engine = NSStringExt::WideToCesu8(text.ToWString());
  duk_push_lstring(ctx, engine.data(), engine.size());
}

CefString ReadText(duk_context* ctx, duk_idx_t idx) {
  duk_size_t size = 0;
  const char* bytes = duk_is_string(ctx, idx) ? duk_get_lstring(ctx, idx, &size) : nullptr;
  return CefString(NSStringExt::Cesu8ToWide(bytes, bytes ? size : 0));
}

}  // namespace cefimpl

// Text in and out of the script engine; not part of the interface. Duktape keeps a string
// as CESU-8 (each UTF-16 unit in UTF-8 form, so a character outside the BMP is a pair of
// surrogates); every string that enters or leaves a heap goes through these two, so that
// the page sees surrogate pairs and native code sees code points. A lone surrogate reaches
// either side as U+FFFD. Called on the thread that owns the heap; neither fails.
#pragma once

#include <cef/cef_base.h>

#include <duktape.h>

namespace cefimpl {

// Pushes text as one engine string, NULs included.
void PushText(duk_context* ctx, const CefString& text);
// The string at idx (no coercion: anything else reads as empty).
CefString ReadText(duk_context* ctx, duk_idx_t idx);

}  // namespace cefimpl

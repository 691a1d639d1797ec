// The host installed in each page frame's context; not part of the interface.
#pragma once

#include "page_p.h"

namespace cefimpl {

// Installs timers, events, document, console and XMLHttpRequest in the context;
// its natives act for the page of the frame the context belongs to.
void InstallPageHost(CefRefPtr<CefV8Context> context);
// Advances the context's clock by milliseconds, running due timers in order.
void AdvancePageClock(CefRefPtr<CefV8Context> context, int milliseconds);
// Adds an element with an id (and value) to the document's body.
void AddPageElement(CefRefPtr<CefV8Context> context, const std::string& tag, const std::string& id,
                    const std::string& value);
// Fires an event of ours (DOMContentLoaded, copy, cut, paste) at the window and
// the document.
void FirePageEvent(CefRefPtr<CefV8Context> context, const std::string& type);

}  // namespace cefimpl

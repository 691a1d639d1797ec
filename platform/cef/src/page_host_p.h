// The host installed in each page frame's context; not part of the interface.
#pragma once

#include <cef/cef_page.h>

namespace cefimpl {

// Installs timers, events, document, console and XMLHttpRequest in the frame's
// context; natives report to page.
void InstallPageHost(CefPage* page, CefRefPtr<CefV8Context> context);
// Advances the context's clock by milliseconds, running due timers in order.
void AdvancePageClock(CefRefPtr<CefV8Context> context, int milliseconds);
// Fires DOMContentLoaded at the window and the document.
void FirePageEvent(CefRefPtr<CefV8Context> context, const std::string& type);

}  // namespace cefimpl

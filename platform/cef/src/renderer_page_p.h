// Not part of the interface: the browser a renderer serves, driven by the browser
// process's control messages. Renderer main thread only.
#pragma once

#include "page_p.h"

namespace cefimpl {

// The browser process's word about the served browser: "create", "document",
// "fetched", "execute", "edit". Anything malformed is dropped.
void OnBrowserControl(CefRefPtr<CefRenderProcessHandler> handler,
                      CefRefPtr<CefProcessMessage> message);
// The served browser, or null before "create" and after the end.
CefRefPtr<PageBrowser> ServedBrowser();
// The renderer ends: the handler hears the browser is destroyed.
void EndServedBrowser(CefRefPtr<CefRenderProcessHandler> handler);

// The channel to the browser process (renderer_main.cpp); false without one.
bool SendControlToBrowser(const CefProcessMessage& message);
bool SendFrameMessageToBrowser(int64_t frameId, const CefProcessMessage& message);

}  // namespace cefimpl

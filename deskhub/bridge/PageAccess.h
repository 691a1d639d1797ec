// Small helpers over the framework's browsers and frames for the bridge's scripts.
// Renderer main thread.
//
// The frames the core sends to are found by position and origin, never by a name
// alone: any nested page may name its own frames "frameEditor" or "system_kel...".
#pragma once

#include <cef/cef_browser.h>

#include <string>

// Runs code in frame with the frame's own address as script address, line 0;
// nothing for a null frame.
void ExecuteInFrame(CefRefPtr<CefFrame> frame, const std::string& code);
// Runs code in every frame of browser, in the order the frames were made.
void ExecuteInEveryFrame(CefRefPtr<CefBrowser> browser, const std::string& code);
// The main frame's own editor frame: its direct child named "frameEditor" with the
// main frame's origin; else the main frame. Null without a browser.
CefRefPtr<CefFrame> GetEditorFrame(CefRefPtr<CefBrowser> browser);
// The first frame, in the browser's order, whose name starts with prefix, whose
// identifier is not skipId (when hasSkip) and whose parent is the main frame or, when
// viaEditor, the main frame's own editor frame. With sameOrigin the frame must also
// share the main frame's origin.
CefRefPtr<CefFrame> FindOwnFrame(CefRefPtr<CefBrowser> browser, const std::string& prefix,
                                 bool exactName, bool viaEditor, bool sameOrigin,
                                 bool hasSkip = false, int64_t skipId = 0);
// Whether frame is its browser's main frame or shows a page of the main frame's
// origin: not a foreign page nested inside the view's own.
bool IsMainOriginFrame(CefRefPtr<CefFrame> frame);
// "scheme://host[:port]" in lower case for addresses with an authority, "scheme:"
// for the others (file:// pages share "file:"); empty for text without a scheme.
std::string UrlOrigin(const std::string& url);

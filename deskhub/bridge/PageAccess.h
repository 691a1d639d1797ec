// Small helpers over the framework's browsers and frames for the bridge's scripts.
// Renderer main thread.
#pragma once

#include <cef/cef_browser.h>

#include <string>

// Runs code in frame with the frame's own address as script address, line 0;
// nothing for a null frame.
void ExecuteInFrame(CefRefPtr<CefFrame> frame, const std::string& code);
// Runs code in every frame of browser, in the order the frames were made.
void ExecuteInEveryFrame(CefRefPtr<CefBrowser> browser, const std::string& code);
// The frame named "frameEditor", else the main frame; null without a browser.
CefRefPtr<CefFrame> GetEditorFrame(CefRefPtr<CefBrowser> browser);

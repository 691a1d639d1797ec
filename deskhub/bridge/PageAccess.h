// The renderer-side page operations the bridge needs of browsers and frames: run
// script in a frame, find frames, send a message to the browser process. They work
// on the renderer's pages (cef/cef_page.h) and do nothing for other objects.
#pragma once

#include <cef/cef_page.h>

#include <string>
#include <vector>

// Runs code in frame with the frame's own address as script address, line 0.
void ExecuteInFrame(CefRefPtr<CefFrame> frame, const std::string& code);
CefRefPtr<CefFrame> FindFrameById(CefRefPtr<CefBrowser> browser, int64_t id);
CefRefPtr<CefFrame> FindFrameByName(CefRefPtr<CefBrowser> browser, const std::string& name);
std::vector<int64_t> ListFrameIds(CefRefPtr<CefBrowser> browser);
// The frame named "frameEditor", else the main frame.
CefRefPtr<CefFrame> GetEditorFrame(CefRefPtr<CefBrowser> browser);
bool SendToBrowserProcess(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message);
// The frame's edit commands; "copy", "cut" or "paste".
void RunFrameCommand(CefRefPtr<CefFrame> frame, const std::string& command);

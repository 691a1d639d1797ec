// Test-only entry points for renderer pages: pages made in the test's own process
// without a browser process, and what tests observe or drive of any renderer page
// (the page clock, console lines, edit commands). Renderer main thread (or the
// test's thread for in-process pages). Only test programs may include this.
#pragma once

#ifndef KEL_CEF_TESTING
#error "cef_page_testing.h is for test programs only (define KEL_CEF_TESTING)"
#endif

#include <cef/cef_render_process_handler.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where an in-process page's messages to the browser process go, with the frame
// that sent them (null when it named none of the page's frames).
typedef std::function<void(CefRefPtr<CefFrame> sender, CefRefPtr<CefProcessMessage> message)>
    CefTestMessageSink;
// Bytes of a linked script, frame document or XMLHttpRequest target; false when
// there is none (the load fails).
typedef std::function<bool(const std::string& url, std::string* bytes)> CefTestResourceLoader;

// A renderer-side browser in this process; its handler hears of its contexts.
CefRefPtr<CefBrowser> CefCreatePageForTests(int id, CefRefPtr<CefRenderProcessHandler> handler,
                                            CefTestMessageSink sink, CefTestResourceLoader loader);
// Adds a frame with a fresh context to a page of CefCreatePageForTests (parentId -1
// for the main frame). Null for a repeated id, a second main frame or an unknown
// parent.
CefRefPtr<CefFrame> CefAddFrameForTests(CefRefPtr<CefBrowser> page, int64_t id,
                                        const CefString& name, const CefString& url,
                                        int64_t parentId);
// Runs html as the frame's document in its current context: elements with an id,
// inline and linked scripts and frame elements (each a sub-frame that loads its src)
// in document order, then DOMContentLoaded.
void CefLoadHtmlForTests(CefRefPtr<CefFrame> frame, const std::string& html);
// In a renderer that serves a browser: a sub-frame below parent with an empty
// document, reported to the browser process, which loads its url unless empty.
// Null for a parent that is not the served browser's.
CefRefPtr<CefFrame> CefCreateSubFrameForTests(CefRefPtr<CefFrame> parent, const CefString& name,
                                              const CefString& url);

// Any renderer page: moves the clock of every frame forward, running due timers.
void CefAdvanceClockForTests(CefRefPtr<CefBrowser> page, int milliseconds);
// Every console line of the page's frames, in order ("Uncaught …" for script errors).
std::vector<std::string> CefConsoleLinesForTests(CefRefPtr<CefBrowser> page);
// The frame's edit commands so far: "copy", "cut", "paste".
std::vector<std::string> CefEditCommandsForTests(CefRefPtr<CefFrame> frame);

// Script contexts entered on this thread now (0 while no script runs).
size_t CefEnteredV8ContextsForTests();
// The page values the context holds for native code (arguments, answers, objects
// handed out and not yet released).
size_t CefHeldV8ValuesForTests(CefRefPtr<CefV8Context> context);
// The id the context gives the next value it holds, so that a test reaches the ids' wrap.
void CefSetNextHeldV8ValueIdForTests(CefRefPtr<CefV8Context> context, uint32_t id);

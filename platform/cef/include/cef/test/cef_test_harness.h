// Test-only entry points of the browser-framework layer: start renderers without
// pages and watch what crosses their channel. Only test programs may include this.
#pragma once

#ifndef KEL_CEF_TESTING
#error "cef_test_harness.h is for test programs only (define KEL_CEF_TESTING)"
#endif

#include <cef/cef_browser.h>
#include <cef/cef_process_message.h>

#include <string>
#include <vector>

// In a browser process that is up: starts the subprocess program with
// "--type=renderer" and a channel, as the framework does for a new browser, and
// waits until the renderer has run OnRenderThreadCreated. Answers the renderer's
// id, or -1 when it could not start or ended first.
int CefStartRendererForTests();

// The start-up list as the renderer read it (UTF-8 strings, in order).
std::vector<std::string> CefRendererStartupListForTests(int renderer);

// Sends a process message to the renderer.
bool CefSendToRendererForTests(int renderer, CefRefPtr<CefProcessMessage> message);

// Waits until the renderer has sent at least count messages, or has ended, and
// answers those received so far.
std::vector<CefRefPtr<CefProcessMessage>> CefMessagesFromRendererForTests(int renderer,
                                                                          size_t count);

// In a renderer: sends a message to the browser process over the channel.
bool CefSendToBrowserForTests(CefRefPtr<CefProcessMessage> message);

// The renderer's exit code once CefShutdown has ended it; -1 while it runs.
int CefRendererExitCodeForTests(int renderer);

// What the browser's Find and StopFinding were asked, in order: "find <id> '<text>'
// forward=<0|1> case=<0|1> next=<0|1>" and "stop clear=<0|1>".
std::vector<std::string> CefFindRequestsForTests(CefRefPtr<CefBrowser> browser);

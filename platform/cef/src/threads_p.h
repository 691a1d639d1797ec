// Not part of the interface: the named threads of this process and the browser
// process's framework state that the renderer host needs.
#pragma once

#include <cef/cef_app.h>

#include "channel_p.h"
#include "task_runner_p.h"

#include <functional>

namespace cefimpl {

std::shared_ptr<TaskRunner> Runner(CefThreadId id);
void SetRunner(CefThreadId id, std::shared_ptr<TaskRunner> runner);

// The browser process's application object while the framework is up, else null.
CefRefPtr<CefApp> BrowserApp();

// In a renderer: sends a message to the browser process; false without a channel.
bool SendToBrowser(CefRefPtr<CefProcessMessage> message);

// Renderers of the browser process (renderer_host.cpp).
void ForgetRenderers();
void StopRenderers();
// Starts a renderer without waiting for its start-up; its id, -1 on failure.
int StartRenderer();
// Frames of kind kMessage, kFrameMessage and kControl from the renderer go to the
// sink (on the channel's reader thread) instead of the test record; null restores
// the record. frameId is the sending frame of a kFrameMessage, else -1.
typedef std::function<void(FrameKind, int64_t frameId, CefRefPtr<CefProcessMessage>)> RendererSink;
void SetRendererSink(int renderer, RendererSink sink);
// Runs on the channel's reader thread when the renderer ended without being stopped
// (it crashed or was killed), with its exit status as a termination status.
typedef std::function<void(int terminationStatus)> RendererEndSink;
void SetRendererEndSink(int renderer, RendererEndSink sink);
bool SendToRenderer(int renderer, FrameKind kind, const CefProcessMessage& message);
// Closes the renderer's channel and waits for its exit; later calls do nothing.
void StopRenderer(int renderer);
// Browsers of the browser process (browser_host.cpp): all dropped at shutdown.
void ForgetBrowsers();

}  // namespace cefimpl

// Not part of the interface: the named threads of this process and the browser
// process's framework state that the renderer host needs.
#pragma once

#include <cef/cef_app.h>

#include "task_runner_p.h"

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

}  // namespace cefimpl

// Tasks and the framework's named threads. Each thread runs its tasks one at a
// time in posting order (delayed tasks when due).
#pragma once

#include <cef/cef_base.h>

#include <functional>

class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// Wraps a callable into a task.
CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure);

// Queue a task on a named thread; false when that thread does not run in this
// process (or the framework is not up). Any thread may post.
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delayMs);
// True on the named thread.
bool CefCurrentlyOn(CefThreadId threadId);

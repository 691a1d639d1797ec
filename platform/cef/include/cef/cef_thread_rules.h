// Checks of the thread rules that headers state ("UI thread", "IO thread", "renderer
// main thread"). A rule holds on the named thread, and wherever that thread does not
// run in this process (the framework is not up, or the process has no such thread):
// there is then no other thread to confuse it with.
//
// A broken rule is a fault of the caller. The check writes "Thread check failed:
// <function> runs on the <thread> thread (<file>:<line>)" to stderr, and stops the
// process there when KEL_SOFT_CHECKS_ABORT=1, which the test environment sets.
//
// Threads: any.
#pragma once

#include <cef/cef_base.h>

// True when the rule "runs on thread" holds for the calling thread.
bool CefThreadRuleHolds(CefThreadId thread);
// The check at one site; see KEL_CHECK_THREAD.
void CefCheckThreadRule(CefThreadId thread, const char* function, const char* file, int line);
// The thread's name as the messages give it ("UI", "FILE", "IO", "renderer main").
const char* CefThreadName(CefThreadId thread);

// States the calling function's thread rule where it is checked.
#define KEL_CHECK_THREAD(thread) CefCheckThreadRule(thread, __func__, __FILE__, __LINE__)

/*
 * Checks that a function runs on its named thread by asking that thread's TaskRunner, and reports
 * a breach on stderr.
 */
#include <cef/cef_thread_rules.h>

#include "threads_p.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

bool CefThreadRuleHolds(CefThreadId thread) {
  std::shared_ptr<cefimpl::TaskRunner> runner = cefimpl::Runner(thread);
  // A thread id without a runner passes, so checks made while no runner is set stay silent.
  return !runner || runner->IsCurrent();
}

const char* CefThreadName(CefThreadId thread) {
  switch (thread) {
    case TID_UI:
      return "UI";
    case TID_FILE:
      return "FILE";
    case TID_IO:
      return "IO";
    case TID_RENDERER:
      return "renderer main";
  }
  return "unknown";
}

void CefCheckThreadRule(CefThreadId thread, const char* function, const char* file, int line) {
  if (CefThreadRuleHolds(thread)) return;
  std::fprintf(stderr, "Thread check failed: %s runs on the %s thread (%s:%d)\n", function,
               CefThreadName(thread), file, line);
  // A breach ends the process only when the variable is exactly "1".
  const char* abortOnFailure = std::getenv("KEL_SOFT_CHECKS_ABORT");
  if (abortOnFailure && std::strcmp(abortOnFailure, "1") == 0) std::abort();
}

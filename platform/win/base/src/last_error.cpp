/*
 * Holds the last error in a thread-local, so access needs no lock.
 */
#include <win/windef.h>

namespace {
thread_local DWORD g_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
  return g_lastError;
}

void SetLastError(DWORD error) {
  g_lastError = error;
}

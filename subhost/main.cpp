// subhost: the program the browser framework starts for the core's renderer and
// utility processes. It runs the core's subprocess start-up (the host and the
// bridge, without the manager or the views) and exits with the result.
#include "host/SubprocessStart.h"

#include <win/processenv.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Exit code when started without a process kind: subhost is never a browser.
constexpr int kNotASubprocess = 2;

bool IsTypeSwitch(const std::wstring& arg) {
  for (const wchar_t* prefix : {L"--type", L"-type"}) {
    size_t n = std::wcslen(prefix);
    if (arg.compare(0, n, prefix) == 0 && (arg.size() == n || arg[n] == L'=')) return true;
  }
  return false;
}

bool HasProcessType(int count, LPWSTR* args) {
  for (int i = 1; i < count; ++i) {
    if (std::wcscmp(args[i], L"--") == 0) return false;
    if (IsTypeSwitch(args[i])) return true;
  }
  return false;
}

}  // namespace

int main() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return -1;
  // Without a process kind the start-up would become a browser process that writes
  // the user's settings: refuse instead.
  if (!HasProcessType(count, wide)) {
    LocalFree(wide);
    std::fputs("subhost: started without --type; it only runs as a subprocess\n", stderr);
    return kNotASubprocess;
  }
  LocalFree(wide);
  return RunCoreSubprocess();
}

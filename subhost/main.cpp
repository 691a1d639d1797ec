// subhost: the program the browser framework starts for the core's renderer and
// utility processes. It runs the core's start-up with its own command line and
// exits with the result.
#include <deskhub/ApplicationCEF.h>
#include <deskhub/ApplicationManager.h>
#include <deskhub/DpiChecker.h>

#include <win/processenv.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

int SubhostMain(int argc, char* argv[]) {
  Core_SetProcessDpiAwareness();
  CApplicationCEF application;
  CKelApplicationManager manager;
  return application.Init_CEF(&manager, argc, argv);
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
  std::vector<std::string> buffers;
  for (int i = 0; i < count; ++i) {
    int n = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    buffers.push_back(arg);
  }
  LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& b : buffers) argv.push_back(b.data());
  argv.push_back(nullptr);
  return SubhostMain(count, argv.data());
}

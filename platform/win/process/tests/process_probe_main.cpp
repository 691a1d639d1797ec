// A child for the process tests. Modes:
//   exit N               exits with N
//   args FILE ARG...     writes the working folder and each ARG, one a line, to FILE
//   hang                 sleeps until killed
//   leave-child PIDFILE  starts a child that sleeps until killed, writes its pid to
//                        PIDFILE and exits 0
//   module-name          prints GetModuleFileNameW's answer, its last error and the path
#include <win/processenv.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
    std::ofstream out(argv[2], std::ios::binary);
    char folder[4096] = {};
    out << (getcwd(folder, sizeof folder) ? folder : "?") << '\n';
    for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "hang") == 0) {
    for (;;) pause();
  }
  if (argc >= 3 && std::strcmp(argv[1], "leave-child") == 0) {
    const pid_t child = fork();
    if (child == 0) {
      for (;;) pause();
    }
    std::ofstream(argv[2]) << child << '\n';
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "module-name") == 0) {
    wchar_t path[4096] = {};
    SetLastError(0);
    const DWORD length = GetModuleFileNameW(nullptr, path, 4096);
    std::printf("%u %u %zu\n", static_cast<unsigned>(length),
                static_cast<unsigned>(GetLastError()), std::wcslen(path));
    return 0;
  }
  return 100;
}

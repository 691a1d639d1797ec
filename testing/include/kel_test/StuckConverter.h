// A converter program that never finishes within a test, for tests that a close ends it,
// and a check that a process has ended. Test programs only.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <kel_test/FileBytes.h>

namespace kel_test {

// A process that is gone or has ended (a zombie not yet reaped counts as ended).
inline bool IsDead(pid_t pid) {
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// folder/fmtconv: writes its process id to folder/pid.<task file name>, then sleeps.
inline void WriteStuckConverter(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "fmtconv", std::ios::binary)
      << "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.$(basename \"$1\")\"\n"
         "exec sleep 120\n";
  std::filesystem::permissions(folder / "fmtconv", std::filesystem::perms(0700));
}

}  // namespace kel_test

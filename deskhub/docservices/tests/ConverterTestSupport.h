// Helpers of the converter tests: the stand-in converter built beside them and the
// environment that steers it.
#pragma once

#include "TestSupport.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

namespace NSConverterTest {

using namespace NSDocServicesTest;

// The folder of the stand-in "fmtconv".
inline const std::wstring kConverterFolder = L"" KEL_FMTCONV_DIR;

// Sets an environment variable that the converter inherits, for one scope.
class CScopedEnvironment {
 public:
  CScopedEnvironment(const char* name, const std::string& value) : m_sName(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~CScopedEnvironment() { ::unsetenv(m_sName.c_str()); }
  CScopedEnvironment(const CScopedEnvironment&) = delete;
  CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

 private:
  std::string m_sName;
};

inline std::string ReadText(const fs::path& path) {
  if (!fs::exists(path)) return "<missing>";
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline unsigned Mode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A process that is gone or has ended (a zombie not yet reaped counts as ended).
inline bool IsDead(pid_t pid) {
  const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0;
}

// A converter in `folder` that never finishes within a test: it writes its process id
// to folder/pid.<task file name>, then sleeps.
inline void WriteStuckConverter(const fs::path& folder) {
  fs::create_directories(folder);
  WriteFileBytes(folder / "fmtconv",
                 "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid.$(basename \"$1\")\"\n"
                 "exec sleep 120\n");
  fs::permissions(folder / "fmtconv", fs::perms(0700));
}

// The task the stand-in converter last received, from its record folder.
inline std::string Recorded(const fs::path& record) {
  return ReadText(record / "task.xml");
}

// The names in a folder, sorted, one a line.
inline std::string Listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  return JoinSorted(names);
}

}  // namespace NSConverterTest

// Helpers of the converter tests: the stand-in converter built beside them and the
// environment that steers it.
#pragma once

#include "TestSupport.h"

#include <kel_test/StuckConverter.h>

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

using kel_test::IsDead;
using kel_test::WriteStuckConverter;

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

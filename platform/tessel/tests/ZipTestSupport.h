// Test helpers shared by the zip tests: Debian's python3 as the judge.
#pragma once

#include <gtest/gtest.h>
#include <kel_test/RunCommand.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ScratchFolder.h"

namespace zip_test {

// A path below the scratch folder.
inline std::string In(const ScratchFolder& folder, const std::string& relative) {
  return folder.path() + "/" + relative;
}

typedef kel_test::CommandResult ProcessResult;

// Runs a command line (only the test's own paths, no user text) and collects its output.
inline ProcessResult RunCommand(const std::string& commandLine) {
  return kel_test::RunCommand(commandLine + " 2>&1");
}

// Runs a Python script with Debian's interpreter; the script gets `args` in sys.argv.
inline ProcessResult RunPython(const ScratchFolder& folder, const std::string& script,
                               const std::string& args) {
  const std::string scriptPath = In(folder, "script.py");
  std::ofstream(scriptPath) << script;
  return RunCommand("/usr/bin/python3 " + scriptPath + " " + args);
}

// Python's own archive check, as a user would run it.
inline ProcessResult PythonZipfileTest(const std::string& zipPath) {
  return RunCommand("/usr/bin/python3 -m zipfile -t " + zipPath);
}

// In one read: archives of several megabytes are read often, and byte-wise reading is slow
// under the sanitizers.
inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<unsigned char> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void WriteBytes(const std::string& path, const unsigned char* data, size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Prints every entry of the archive as "name|method|hex of content", one per line, after
// Python's own integrity test.
constexpr const char* kListArchiveScript = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        print("damaged", bad)
        sys.exit(2)
    for info in z.infolist():
        print(info.filename + "|" + str(info.compress_type) + "|" + z.read(info).hex())
)";

}  // namespace zip_test

// Helpers shared by Scribo's tests: a scratch folder per test, running the outside judges
// (qpdf, mutool, xmllint, zlib-flate) and reading files back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include "objects/Objects.h"
#include "objects/Stream.h"

namespace ScriboTest {

// The output holds standard output and standard error together.
typedef kel_test::CommandResult ToolResult;

// Runs a shell command built by the test from its own paths; never skips.
inline ToolResult RunTool(const std::string& command) {
  return kel_test::RunCommand(command + " 2>&1");
}

// The PDF text of a value as it is written at its place in a container.
inline std::string Serialised(Scribo::CObjectBase* object) {
  Scribo::CMemoryStream stream;
  stream.Write(object, nullptr);
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()),
                     static_cast<size_t>(stream.Size()));
}

// The bytes written into a memory stream so far.
inline std::string Contents(Scribo::CStream* stream) {
  auto* memory = static_cast<Scribo::CMemoryStream*>(stream);
  return std::string(reinterpret_cast<const char*>(memory->GetBuffer()),
                     static_cast<size_t>(memory->Size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// A fresh folder of the running test, named after it with a random ending and removed when
// the test ends; two runs at once each get their own.
class ScratchDir {
 public:
  ScratchDir() : m_folder(Prefix()) {}
  const std::filesystem::path& path() const { return m_folder.Path(); }
  std::filesystem::path operator/(const std::string& name) const { return m_folder / name; }

 private:
  static std::string Prefix() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "scribo-test";
    if (info) name += std::string("-") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    return name;
  }

  kel_test::TempFolder m_folder;
};

}  // namespace ScriboTest

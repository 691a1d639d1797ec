// The whole content of a file, read with the standard library rather than the code under
// test. Empty when the file is missing or unreadable.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kel_test {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kel_test

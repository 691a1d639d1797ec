// For pictor's tests: a file's bytes in a shared buffer, as font programs in memory are
// handed over. Test thread only; a missing file gives no bytes (length 0).
#pragma once

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace pictor_test {

inline std::shared_ptr<const unsigned char> FileBytes(const std::string& path, size_t* length) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  *length = text.size();
  std::shared_ptr<unsigned char> bytes(new unsigned char[text.size()],
                                       std::default_delete<unsigned char[]>());
  std::copy(text.begin(), text.end(), bytes.get());
  return bytes;
}

}  // namespace pictor_test

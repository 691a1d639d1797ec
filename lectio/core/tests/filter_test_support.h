// Helpers shared by the stream decoder tests: run a decoder over bytes in memory,
// collect its output and its reports, and ask outside tools for reference answers.
#ifndef LECTIO_CORE_TESTS_FILTER_TEST_SUPPORT_H
#define LECTIO_CORE_TESTS_FILTER_TEST_SUPPORT_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <kel_test/TempFolder.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "core/MemStream.h"
#include "core/PdfObject.h"
#include "core/Stream.h"

namespace filtertest {

struct Decoded {
  std::string bytes;
  std::string errors;  // what the decoder reported on standard error
};

enum class ReadMode { Block, Bytes };

// Builds the decoder over a memory stream of input (which must outlive the call), resets
// it and reads it to the end; Bytes mode alternates lookChar and getChar.
inline Decoded decode(const std::string& input, const std::function<Stream*(Stream*)>& make,
                      ReadMode mode = ReadMode::Block) {
  PdfObject dict;
  dict.initNull();
  std::unique_ptr<Stream> stream(
      make(new MemStream(input.data(), 0, static_cast<unsigned>(input.size()), &dict)));
  Decoded result;
  testing::internal::CaptureStderr();
  stream->reset();
  if (mode == ReadMode::Block) {
    char buffer[7919];  // a prime, so that blocks straddle every internal boundary
    int n;
    while ((n = stream->readBlock(buffer, sizeof buffer)) > 0) result.bytes.append(buffer, n);
  } else {
    for (;;) {
      const int look = stream->lookChar();
      const int c = stream->getChar();
      EXPECT_EQ(look, c);
      if (c == EOF) break;
      result.bytes.push_back(static_cast<char>(c));
    }
  }
  stream->close();
  result.errors = testing::internal::GetCapturedStderr();
  return result;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

typedef kel_test::TempFolder TempDir;

// Runs a shell command built only from fixed text and scratch paths; fails the test
// when the tool is missing or fails.
inline void run(const std::string& command) {
  const int status = std::system(command.c_str());
  ASSERT_EQ(status, 0) << command;
}

}  // namespace filtertest

#endif  // LECTIO_CORE_TESTS_FILTER_TEST_SUPPORT_H

/*
 * Feeds small run-length coded inputs to RunLengthStream and compares the decoded bytes. Each
 * table row is decoded by blocks and again byte by byte, and both must give the same output with
 * nothing on standard error, so even cut data has to end quietly.
 */
#include "core/filter-runlength.h"

#include <gtest/gtest.h>

#include "core/tests/filter_test_support.h"

namespace {

Stream* makeRunLength(Stream* s) {
  return new RunLengthStream(s);
}

TEST(RunLengthStream, DecodesRunsAndCutData) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // A length byte below 0x80 copies length + 1 bytes, one above it repeats the next byte 257 -
  // length times: 0xfe gives 3, 0x81 gives 128.
  const Case cases[] = {
      {"literal and repeat",
       "\x02"
       "ABC\xfe"
       "D\x80",
       "ABCDDD"},
      {"data after end code",
       std::string("\x00"
                   "A\x80\x00"
                   "B",
                   5),
       "A"},
      {"no end code",
       std::string("\x00"
                   "A\xff"
                   "B",
                   4),
       "ABB"},
      {"longest runs", std::string("\x7f") + std::string(128, 'x') + "\x81y",
       std::string(128, 'x') + std::string(128, 'y')},
      {"literal cut short",
       "\x03"
       "AB",
       "AB\xff\xff"},
      {"repeat without its byte", "\xfe", "\xff\xff\xff"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto mode : {filtertest::ReadMode::Block, filtertest::ReadMode::Bytes}) {
      const filtertest::Decoded got = filtertest::decode(c.input, makeRunLength, mode);
      EXPECT_EQ(got.bytes, c.output);
      EXPECT_EQ(got.errors, "");
    }
  }
}

}  // namespace

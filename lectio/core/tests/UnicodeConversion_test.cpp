/*
 * Runs encodeUtf8 over a table of code points and buffer sizes and compares the bytes written,
 * taking the returned count as their length.
 */
#include "core/UnicodeConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UnicodeConversion, EncodesOneToFourBytesAndRefusesWhatDoesNotFit) {
  const struct {
    unsigned codePoint;
    int bufferSize;
    std::string bytes;
  } cases[] = {
      {0x41, 8, "A"},
      {0x7ff, 8, "\xdf\xbf"},
      {0xd800, 8, "\xed\xa0\x80"},
      {0xffff, 8, "\xef\xbf\xbf"},
      {0x10ffff, 8, "\xf4\x8f\xbf\xbf"},
      {0x110000, 8, ""},
      {0x20ac, 2, ""},
      {0, 1, std::string(1, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codePoint);
    char buffer[8];
    // A refusal returns 0: 0x20ac needs three bytes and has room for two.
    const int n = encodeUtf8(c.codePoint, buffer, c.bufferSize);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.bytes);
  }
}

}  // namespace

/*
 * Checks that CDecimalNumber turns big-endian bytes, ints and digit strings into the right decimal
 * text, with sums and products compared against long long arithmetic.
 */
#include "../DecimalNumber_p.h"

#include <gtest/gtest.h>

namespace {

using sealkit::CDecimalNumber;

TEST(DecimalNumber, ReadsUnsignedBigEndianBytes) {
  // 01 00 is 1 * 256 + 0 = 256, so a swapped byte order would show. Nine FF bytes are 2^72 - 1,
  // more than 64 bits hold, and a leading 80 must not read as a sign.
  const struct {
    std::vector<unsigned char> bytes;
    const char* text;
  } cases[] = {{{0x00, 0x01}, "1"},
               {{0x01, 0x00}, "256"},
               {{}, "0"},
               {{0xFF}, "255"},
               {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "4722366482869645213695"},
               {{0x80, 0, 0, 0, 0, 0, 0, 0}, "9223372036854775808"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CDecimalNumber(c.bytes).ToString(), c.text);
  }
}

TEST(DecimalNumber, AddsAndMultipliesWithSigns) {
  // The pair 5 and -5 has to add up to 0 without a minus sign.
  const struct {
    int a, b;
  } cases[] = {{0, 0}, {7, 5}, {-7, 5}, {7, -5}, {-7, -5}, {5, -5}, {-123456, 999}, {99999, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    EXPECT_EQ((CDecimalNumber(c.a) + CDecimalNumber(c.b)).ToString(),
              std::to_string(static_cast<long long>(c.a) + c.b));
    EXPECT_EQ((CDecimalNumber(c.a) * CDecimalNumber(c.b)).ToString(),
              std::to_string(static_cast<long long>(c.a) * c.b));
  }
  EXPECT_EQ(CDecimalNumber(std::string("000120")).ToString(), "120");
}

}  // namespace

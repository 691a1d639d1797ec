/*
 * Checks the text helpers that turn numbers into PDF syntax, and the bounds of the small bit and
 * string helpers. The wrappers give a helper a local buffer and build a string from the end
 * pointer it returns, so a wrong end shows up as wrong text.
 */
#include "objects/Utils.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>

using namespace Scribo;

namespace {

std::string Real(double value) {
  char buffer[kRealTextMax];
  char* end = UtilsRealToStr(buffer, value, buffer + sizeof(buffer));
  return std::string(buffer, end);
}

std::string Padded(int64_t value, int width) {
  char buffer[32];
  // The width counts the terminating zero, so 11 yields ten digits and the buffer needs no byte
  // beyond the width.
  char* end = UtilsUIToA(buffer, value, width);
  EXPECT_EQ(*end, 0);
  return std::string(buffer, end);
}

std::string Decimal(int32_t value) {
  char buffer[16];
  char* end = UtilsIToA(buffer, value, buffer + sizeof(buffer));
  return std::string(buffer, end);
}

}  // namespace

// Halfway cases round away from zero, as 0.000005 shows. Whole values up to 2147483647 are written
// as integers; from 2147483648 on they gain ".0" and stay reals. 1e39 is held to the largest
// 32-bit float.
TEST(Utils, RealTextKeepsAtMostFiveDecimalsWithoutTrailingZeros) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {595.276, "595.276"}, {841.89, "841.89"},
      {1.0 / 3, "0.33333"}, {-12.345678, "-12.34568"},
      {100.0, "100"},       {0.000004, "0"},
      {-0.000001, "-0"},    {0.000005, "0.00001"},
      {2.9999999, "3"},     {0, "0"},
      {-3.5, "-3.5"},       {1e39, "340282346638528859811704183484516925440.0"},
      {3e9, "3000000000.0"},
      {2147483647, "2147483647"},
      {2147483648.0, "2147483648.0"},
      {-1e20, "-100000000000000000000.0"},
      {4294967296.5, "4294967296.5"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Real(row.value), row.text);
  }
}

TEST(Utils, RealTextIgnoresTheProcessLocale) {
  // A process locale with a decimal comma must not leak into PDF syntax. Only C locales are
  // installed here, so the C++ global locale carries the comma.
  struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The new locale owns the facet. The old locale is put back before the comparison, so later
  // tests do not inherit the comma.
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const std::string text = Real(841.89) + " " + Real(-0.5);
  std::locale::global(saved);
  EXPECT_EQ(text, "841.89 -0.5");
}

TEST(Utils, FixedWidthDigitsPadAndKeepTheLowestDigits) {
  EXPECT_EQ(Padded(123, 11), "0000000123");
  // A negative value comes out as the largest 32-bit integer, not as a sign and digits.
  EXPECT_EQ(Padded(-5, 11), "2147483647");
  EXPECT_EQ(Padded(65535, 6), "65535");
  EXPECT_EQ(Padded(12345, 5), "2345");
  EXPECT_EQ(Padded(7, 3), "07");
}

TEST(Utils, DecimalTextHandlesSignAndTheMostNegativeValue) {
  EXPECT_EQ(Decimal(0), "0");
  EXPECT_EQ(Decimal(-42), "-42");
  EXPECT_EQ(Decimal(INT32_MIN), "-2147483647");
  EXPECT_EQ(Decimal(INT32_MAX), "2147483647");
}

TEST(Utils, SmallHelpersStopAtLimits) {
  EXPECT_EQ(ToggleBit(0, 3), 8u);
  EXPECT_EQ(ToggleBit(8, 3), 0u);
  // Bit 32 lies outside a 32-bit value, so the input comes back unchanged.
  EXPECT_EQ(ToggleBit(5, 32), 5u);
  char buffer[4];
  // Four bytes hold three characters and the terminator.
  UtilsStrCpy(buffer, "abcdef", buffer + sizeof(buffer));
  EXPECT_STREQ(buffer, "abc");
  UtilsStrCpy(buffer, nullptr, buffer + sizeof(buffer));
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(UtilsStrLen("abcdef", 4), 4u);
  // A limit of -1 means no limit.
  EXPECT_EQ(UtilsStrLen("abc", -1), 3u);
  EXPECT_EQ(UtilsStrLen(nullptr, -1), 0u);
}

// Five decimals would turn a scale of 1e-9 into 0, so small values count digits from the first
// nonzero one: 0.0123456789 gives 0.012346. From 1 up, five decimals remain, as in 283.46457.
TEST(Utils, ScaleTextKeepsFiveSignificantDigitsOfSmallValues) {
  char buffer[kRealTextMax];
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1e-9, "0.000000001"},          {-3e-7, "-0.0000003"},
      {1.234567e-6, "0.0000012346"},  {0.0123456789, "0.012346"},
      {0.70710678, "0.70711"},        {-2.5, "-2.5"},
      {283.4645669, "283.46457"},     {0, "0"},
      {1e-30, "0"},                   {0.099999999, "0.1"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    char* end = UtilsScaleToStr(buffer, row.value, buffer + sizeof(buffer));
    EXPECT_EQ(std::string(buffer, end), row.text);
  }
}

/*
 * Checks the placeholders of GString::format and appendf, written as an index, a colon, then
 * optional width and precision and a type. Most tests list expected texts beside strings already
 * produced, then compare them in a loop through formatted, which also frees them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/GString.h"

namespace {

// Takes ownership of s and deletes it on return, after the bytes are copied out. Going by length
// keeps embedded NUL bytes.
std::string formatted(GString* s) {
  std::unique_ptr<GString> owner(s);
  return std::string(s->cstr(), static_cast<size_t>(s->length()));
}

struct FormatCase {
  std::string expected;
  // An owning raw pointer, so each case may go through formatted only once.
  GString* produced;
};

TEST(GStringFormat, IntegerConversionsHonourSignBaseWidthAndZeroFill) {
  // Width counts the sign: -5 in "04d" is a minus and three digits. A negative width aligns
  // numbers left. Other bases print sign and magnitude, so -255 is "-ff". The smallest values are
  // listed because their magnitude does not fit the signed type.
  const FormatCase cases[] = {
      {"-5", GString::format("{0:d}", -5)},
      {"-005", GString::format("{0:04d}", -5)},
      {"   -5", GString::format("{0:5d}", -5)},
      {"-5   ", GString::format("{0:-5d}", -5)},
      {"-ff", GString::format("{0:x}", -255)},
      {"07", GString::format("{0:02x}", 7)},
      {"010", GString::format("{0:03o}", 8)},
      {"101", GString::format("{0:b}", 5)},
      {"0", GString::format("{0:d}", 0)},
      {"4294967295", GString::format("{0:ud}", 0xffffffffu)},
      {"-2147483648", GString::format("{0:d}", INT32_MIN)},
      {"ffffffffffffffff", GString::format("{0:ullx}", UINT64_MAX)},
      {"-9223372036854775808", GString::format("{0:lld}", INT64_MIN)},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.produced), c.expected);
}

TEST(GStringFormat, LongConversionsTakeA64BitLong) {
  // 5000000000 needs more than 32 bits, and the 7 after it shows that the next argument is still
  // read correctly.
  EXPECT_EQ(formatted(GString::format("{0:ld} {1:d}", 5000000000L, 7)), "5000000000 7");
  EXPECT_EQ(formatted(GString::format("{0:ulx}", 0x123456789abcUL)), "123456789abc");
}

TEST(GStringFormat, RealConversionsRoundAndTrim) {
  // Precision counts decimals for both types, but "g" drops trailing zeros and a bare point while
  // "f" keeps them: 3.0 gives "3" and "3.". A value rounded to zero keeps its minus sign.
  const FormatCase cases[] = {
      {"3.14", GString::format("{0:.2f}", 3.14159)}, {"3.1", GString::format("{0:.2g}", 3.10)},
      {"3", GString::format("{0:.2g}", 3.0)},        {"3.", GString::format("{0:f}", 3.0)},
      {"-0.00", GString::format("{0:.2f}", -0.001)}, {"  2.50", GString::format("{0:6.2f}", 2.5)},
      {"1000", GString::format("{0:.0g}", 999.6)},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.produced), c.expected);
}

TEST(GStringFormat, RealsThatCannotBeWrittenStayWithinTheField) {
  // Only the length is checked, since the text itself is left open. 1e300 alone has 301 digits
  // before the point.
  const std::string inf = formatted(GString::format("{0:.3f}", 1.0 / 0.0));
  EXPECT_LE(inf.size(), 65u);
  const std::string huge = formatted(GString::format("{0:.400f}", 1e300));
  EXPECT_LE(huge.size(), 65u);
}

TEST(GStringFormat, TextConversionsAlignLeftByDefault) {
  const GString embedded("a\0b", 3);
  // The minus sign works the other way round than for numbers: "-5s" aligns right. Null pointers
  // print as "(null)", and "w" writes as many spaces as its argument says.
  const FormatCase cases[] = {
      {"ab   ", GString::format("{0:5s}", "ab")},
      {"   ab", GString::format("{0:-5s}", "ab")},
      {"(null)", GString::format("{0:s}", static_cast<const char*>(nullptr))},
      {std::string("a\0b", 3), GString::format("{0:t}", &embedded)},
      {"(null)", GString::format("{0:t}", static_cast<const GString*>(nullptr))},
      {"x  ", GString::format("{0:3c}", 'x')},
      {"[   ]", GString::format("[{0:w}]", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.produced), c.expected);
}

TEST(GStringFormat, ReusesArgumentsAndStopsAtTheFirstFormatError) {
  // On an error the text before the placeholder stays and everything from it on is dropped. An
  // index may be reused, but new ones must appear in order: "{1:d}" fails as the first placeholder
  // even though two arguments are passed.
  const FormatCase cases[] = {
      {"7 and 7", GString::format("{0:d} and {0:d}", 7)},
      {"a ", GString::format("a {1:d} b", 1, 2)},
      {"a ", GString::format("a {0:q} b", 1)},
      {"a ", GString::format("a {x} b", 1)},
      {"a ", GString::format("a {0d} b", 1)},
      {"a ", GString::format("a {0:d b", 1)},
      {"a}b", GString::format("a}b")},
      {"a}b", GString::format("a}}b")},
      {"{", GString::format("{{")},
      {"1 2 1", GString::format("{0:d} {1:d} {0:d}", 1, 2)},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.produced), c.expected);
}

TEST(GStringFormat, AppendfAddsToTheExistingText) {
  GString s("n=");
  s.appendf("{0:d}{1:s}", 12, "!");
  EXPECT_STREQ(s.cstr(), "n=12!");
}

}  // namespace

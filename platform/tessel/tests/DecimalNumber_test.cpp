#include <tessel/DecimalNumber.h>

#include <tessel/LocaleFreeText.h>

#include <gtest/gtest.h>

#include <kel_test/HostLocale.h>

#include <string>

using namespace NSLocaleFree;

namespace {

// Numbers from outside text are plain decimals: strtod's hexadecimal, inf and nan (in any
// case) are no numbers there, nor is a value past the double range.
TEST(LocaleFreeText, DecimalNumbersTakeNoHexadecimalInfinityOrNan) {
  const struct {
    const char* text;
    double value;
    size_t used;
  } rows[] = {
      {"0.6", 0.6, 3},      {" -1.25e2x", -125, 8}, {"+7", 7, 2},      {"1,5", 1, 1},
      {".5", 0.5, 2},       {"5.", 5, 2},           {"1e", 1, 1},      {"2e+x", 2, 1},
      {"0x10", 0, 1},       {"nan", 0, 0},          {"NaN", 0, 0},     {"-nan", 0, 0},
      {"inf", 0, 0},        {"-Infinity", 0, 0},    {"1e999", 0, 0},   {"-1e999", 0, 0},
      {".", 0, 0},          {"+-1", 0, 0},          {"", 0, 0},        {"abc", 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    size_t used = 99;
    EXPECT_EQ(ParseDecimalNumber(row.text, &used), row.value);
    EXPECT_EQ(used, row.used);
  }
  double value = -1;
  EXPECT_TRUE(ReadDecimalNumber("2.5e1", &value));
  EXPECT_EQ(value, 25);
  for (const char* text : {"0x10", "nan", " 1", "1 ", "1e999", "", "Infinity"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadDecimalNumber(text, &value));
  }
  kel_test::ExpectSameUnderHostLocales([] {
    size_t used = 0;
    const double value = ParseDecimalNumber("0.5e1", &used);
    return FormatShortest(value) + "/" + std::to_string(used);
  });
}

}  // namespace

#include <tessel/DecimalNumber.h>

#include <tessel/LocaleFreeText.h>

#include <gtest/gtest.h>

#include <kel_test/HostLocale.h>

#include <cmath>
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

// A number too small for a double reads as zero, as strtod in the C locale reads it; only a
// number too large for one is no number. Which of the two a number is follows its first
// significant digit, however many zeros or exponent digits come before it.
TEST(LocaleFreeText, DecimalNumbersTooSmallToHoldReadAsZero) {
  const std::string tiny = "0." + std::string(356, '0') + "1";            // 1e-357, 358 characters
  const std::string tinyLong = "0." + std::string(400, '0') + "123e+30";  // 1.23e-371
  const std::string hugeLong = std::string(400, '9') + ".5";
  const std::string hugeFraction = "0." + std::string(30, '0') + "1e340";  // 1e309
  const struct {
    std::string text;
    bool number;   // false: no number at all
    double value;  // what strtod in the C locale reads
  } rows[] = {
      {"2e-324", true, 0},
      {"1e-400", true, 0},
      {"-1e-400", true, -0.0},
      {"+1e-99999999999999999999", true, 0},
      {"2.4703282292062327e-324", true, 0},
      {"0.001e-321", true, 0},
      {"4e-320", true, 4e-320},
      {"5e-324", true, 5e-324},
      {tiny, true, 0},
      {tinyLong, true, 0},
      {"0e-99999", true, 0},
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"1.7976931348623159e308", false, 0},
      {"1e99999999999999999999", false, 0},
      {hugeLong, false, 0},
      {hugeFraction, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    size_t used = 99;
    const double value = ParseDecimalNumber(row.text, &used);
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(std::signbit(value), std::signbit(row.value));
    EXPECT_EQ(used, row.number ? row.text.size() : 0u);
    double whole = -1;
    EXPECT_EQ(ReadDecimalNumber(row.text, &whole), row.number);
  }
  kel_test::ExpectSameUnderHostLocales([&] {
    size_t used = 0;
    const double value = ParseDecimalNumber(tiny + " 2e-324", &used);
    return FormatShortest(value) + "/" + std::to_string(used);
  });
}

}  // namespace

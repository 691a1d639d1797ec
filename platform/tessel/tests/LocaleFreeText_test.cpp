/*
 * Checks that number formatting, parsing and ASCII case handling ignore the host locale. Answers
 * gathers the results in one string, which is first compared with a literal under "C" and then
 * handed on as a function to be run again under other locales. The character classes get their own
 * test, byte by byte, against a locale that is first shown to differ from "C".
 */
#include <tessel/LocaleFreeText.h>

#include <gtest/gtest.h>

#include <kel_test/HostLocale.h>

#include <cctype>
#include <cmath>
#include <string>

namespace {

using namespace NSLocaleFree;

// What each helper answers, under every host locale.
std::string Answers() {
  std::string out;
  for (double v : {0.5, -0.6, 10.0, 1e21, 1.0 / 3, std::nan(""), -HUGE_VAL})
    out += FormatFixed(v) + " " + FormatFixed(v, 2) + " " + FormatGeneral(v) + " " +
           FormatShortest(v) + "\n";
  // The number after each slash is how many characters were consumed: " -1.25e2x" gives -125/8,
  // counting the leading space and stopping at the x, and "1,5" stops at the comma with 1/1.
  for (const char* text : {"0.6", " -1.25e2x", "+7", "1,5", ".5", "0x10", "abc", "", "1e999"}) {
    size_t used = 0;
    const double value = ParseDouble(text, &used);
    out += FormatShortest(value) + "/" + std::to_string(used) + " ";
  }
  out += AsciiLower(std::string("FILE İI")) + AsciiUpper(std::string("file ıi"));
  out += EqualsIgnoringAsciiCase("Identity-H", "IDENTITY-h") ? " same" : " differ";
  // The bound of 5 compares just "ARIAL" with "arial", leaving " Bold" out.
  out += EqualsIgnoringAsciiCase("ARIAL Bold", "arial", 5) ? " same" : " differ";
  return out;
}

TEST(LocaleFreeText, AnswersAsInCUnderEveryHostLocale) {
  kel_test::ScopedHostLocale c("C");
  EXPECT_EQ(Answers(),
            "0.500000 0.50 0.5 0.5\n"
            "-0.600000 -0.60 -0.6 -0.6\n"
            "10.000000 10.00 10 10\n"
            "1000000000000000000000.000000 1000000000000000000000.00 1e+21 1e+21\n"
            "0.333333 0.33 0.333333 0.3333333333333333\n"
            "nan nan nan nan\n"
            "-inf -inf -inf -inf\n"
            "0.6/3 -125/8 7/2 1/1 0.5/2 16/4 0/0 0/0 inf/5 "
            "file İiFILE ıI same same");
  kel_test::ExpectSameUnderHostLocales(Answers);
}

// Under a single-byte host locale, C's classes count bytes past ASCII as letters and spaces;
// ours answer for every byte as C does.
TEST(LocaleFreeText, CharacterClassesAreCsUnderASingleByteLocale) {
  const auto classes = [] {
    std::string out;
    for (int c = 0; c < 256; ++c)
      out += char('0' + AsciiAlpha(c) + 2 * AsciiSpace(c) + 4 * AsciiAlnum(c));
    return out;
  };
  std::string inC;
  {
    kel_test::ScopedHostLocale c("C");
    inC = classes();
    EXPECT_EQ(std::isalpha(0xE9), 0);
  }
  kel_test::ScopedHostLocale latin(kel_test::kSingleByteLocale);
  ASSERT_EQ(latin.Failure(), "");
  // Without this difference in the C library, equal strings below would prove nothing.
  ASSERT_NE(std::isalpha(0xE9), 0) << "the locale could not show the fault";
  EXPECT_EQ(classes(), inC);
}

}  // namespace

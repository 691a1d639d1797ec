#include "charmorph/Charmorph.h"

#include <gtest/gtest.h>

namespace {

// Cases of RFC 4013 section 3, plus a full-width letter that NFKC folds.
TEST(Charmorph, SASLprepMapsAndNormalisesAsTheRfcExamples) {
  struct Case {
    const wchar_t* in;
    const char* out;
  } cases[] = {
      {L"I\u00ADX", "IX"},          // soft hyphen mapped to nothing
      {L"user", "user"},
      {L"USER", "USER"},            // case is kept
      {L"\u00AA", "a"},             // NFKC
      {L"\u2168", "IX"},            // NFKC
      {L"a\u00A0b", "a b"},         // non-ASCII space mapped to space
      {L"\uFF21bc", "Abc"},         // full-width A
      {L"", ""},
      {L"p\u00E4ss", "p\xC3\xA4ss"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << c.out);
    std::string out = "untouched";
    ASSERT_TRUE(NSCharmorph::CCharmorph::SASLprepToUtf8(c.in, out));
    EXPECT_EQ(out, c.out);
  }
}

TEST(Charmorph, SASLprepRefusesProhibitedCharactersAndKeepsTheOutput) {
  for (const wchar_t* in : {L"\u0007", L"a\uE000", L"\u0627\u0031"}) {
    std::string out = "untouched";
    EXPECT_FALSE(NSCharmorph::CCharmorph::SASLprepToUtf8(std::wstring(in), out));
    EXPECT_EQ(out, "untouched");
  }
  std::string out = "untouched";
  EXPECT_FALSE(NSCharmorph::CCharmorph::SASLprepToUtf8(std::wstring(L"a\0b", 3), out));
  EXPECT_EQ(out, "untouched");
}

}  // namespace

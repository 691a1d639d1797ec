/*
 * Runs the ASCIIHex decoder over a table of short inputs, each read both in blocks and byte by
 * byte, and compares the bytes and the reported errors. Damaged input must still give output
 * beside its message.
 */
#include "core/filter-asciihex.h"

#include <gtest/gtest.h>

#include "core/tests/filter_test_support.h"

namespace {

Stream* makeHex(Stream* s) {
  return new ASCIIHexStream(s);
}

TEST(ASCIIHexStream, DecodesDigitsWhiteSpaceAndEndings) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
    std::string errors;
  };
  // A missing or illegal digit counts as 0: the lone last 6 of "616" gives 0x60, and "x1" gives
  // 0x01 with an error naming 0x78, the code of 'x'.
  const Case cases[] = {
      {"pairs with spaces", "61 62 6>", "ab\x60", ""},
      {"both cases and every space", " 6\n1\t\r\f\vaB>", "a\xab", ""},
      {"odd digit without '>'", "616", "a\x60", ""},
      {"only '>'", ">", "", ""},
      {"nothing at all", "", "", ""},
      {"no '>' after whole bytes", "706f7461746f0a\n", "potato\n", ""},
      {"data after '>'", "41>42", "A", ""},
      {"illegal second digit", "6G>", "\x60", "Illegal character <47> in ASCIIHex stream"},
      {"illegal first digit", "x1>", "\x01", "Illegal character <78> in ASCIIHex stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto mode : {filtertest::ReadMode::Block, filtertest::ReadMode::Bytes}) {
      const filtertest::Decoded got = filtertest::decode(c.input, makeHex, mode);
      EXPECT_EQ(got.bytes, c.output);
      if (c.errors.empty()) {
        EXPECT_EQ(got.errors, "");
      } else {
        // The two parts are matched separately, so whatever stands between the parenthesis and the
        // message does not matter.
        EXPECT_THAT(got.errors, testing::HasSubstr("Syntax Error ("));
        EXPECT_THAT(got.errors, testing::HasSubstr(c.errors));
      }
    }
  }
}

}  // namespace

/*
 * Checks the ASCII85 decoder in two ways: hand-written inputs with known bytes, and a round trip
 * through Python's encoder. Both pass make85 to filtertest::decode as the factory that puts the
 * decoder on top of the encoded text.
 */
#include "core/filter-ascii85.h"

#include <gtest/gtest.h>

#include <random>

#include "core/tests/filter_test_support.h"

namespace {

Stream* make85(Stream* s) {
  return new ASCII85Stream(s);
}

TEST(ASCII85Stream, DecodesGroupsAndEdgeCases) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // Strings holding a NUL are built with an explicit length, since a plain literal would stop at
  // it. For 'z' inside a group, 122 - 33 = 89 and 89 * 85^3 = 54657125 = 0x03420065.
  const Case cases[] = {
      {"z", "z~>", std::string(4, '\0')},
      {"two digits", "!!~>", std::string(1, '\0')},
      {"full groups then end", "87cURD]j7BEbo80~>", "Hello world!"},
      {"full group without '~>'", "87cUR", "Hell"},
      {"white space and NUL inside a group", std::string("8 7\0c\tU\nR\r\fDZ~>", 15), "Hello"},
      {"short last group", "87cURDZ~>", "Hello"},
      // Five digits, the tab worth -22, wrapping in 32 bits.
      {"vertical tab is a digit", "!\v!!!~>", "\xff\x31\xd7\xa2"},
      {"'z' inside a group is a digit", "!z!!!", std::string("\x03\x42\x00\x65", 4)},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const filtertest::Decoded got = filtertest::decode(c.input, make85);
    EXPECT_EQ(got.bytes, c.output);
    EXPECT_EQ(got.errors, "");
  }
}

TEST(ASCII85Stream, DecodesWhatPythonEncodes) {
  std::mt19937 random(85);
  // 5003 is 4 * 1250 + 3, so the last group is short: three bytes written as four digits.
  std::string data(5003, '\0');
  for (size_t i = 0; i < data.size(); ++i) {
    data[i] = (i / 64) % 3 == 0 ? '\0' : static_cast<char>(random());  // zero runs make 'z'
  }
  filtertest::TempDir dir;
  filtertest::writeFile(dir / "in", data);
  filtertest::run(
      "/usr/bin/python3 -c \"import base64,sys; sys.stdout.buffer.write("
      "base64.a85encode(open(sys.argv[1],'rb').read(), wrapcol=72) + b'~>')\" " +
      (dir / "in").string() + " > " + (dir / "out").string());
  const std::string encoded = filtertest::readFile(dir / "out");
  // Without a 'z' in the text the round trip would not exercise the short form for four zero
  // bytes.
  ASSERT_NE(encoded.find('z'), std::string::npos);
  for (auto mode : {filtertest::ReadMode::Block, filtertest::ReadMode::Bytes}) {
    EXPECT_TRUE(filtertest::decode(encoded, make85, mode).bytes == data);
  }
}

}  // namespace

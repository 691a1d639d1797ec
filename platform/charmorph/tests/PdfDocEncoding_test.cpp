/*
 * Checks the table that maps each byte code to a character, and the conversions that go the other
 * way. The first test reads entries directly and sends each nonzero one back through
 * ToPdfDocEncoding; the second starts from UTF-8 text. A zero entry marks a code without a
 * character.
 */
#include "charmorph/PdfDocEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(PdfDocEncoding, EveryDefinedCodeComesBackAndTheUndefinedOnesAreEmpty) {
  const auto& table = NSCharmorph::PdfDocEncodingTable();
  EXPECT_EQ(table[0x41], 0x41);
  EXPECT_EQ(table[0x18], 0x02d8);
  EXPECT_EQ(table[0x80], 0x2022);
  EXPECT_EQ(table[0x9e], 0x017e);
  EXPECT_EQ(table[0xa0], 0x20ac);
  EXPECT_EQ(table[0xe8], 0x00e8);
  for (int undefined : {0x7f, 0x9f, 0xad}) EXPECT_EQ(table[undefined], 0) << undefined;
  // The round trip also demands that no two codes share a character, since one of them would then
  // come back as the other.
  for (int code = 1; code < 256; ++code) {
    if (table[code] == 0) continue;
    std::string out;
    ASSERT_TRUE(NSCharmorph::ToPdfDocEncoding(std::wstring(1, wchar_t(table[code])), out));
    EXPECT_EQ(out, std::string(1, char(code))) << code;
  }
}

TEST(PdfDocEncoding, PasswordsConvertOnlyWhenEveryCharacterHasACode) {
  const struct {
    const char* utf8;
    bool converts;
    const char* encoded;
  } cases[] = {
      {"na\xC3\xAFve", true, "na\xEFve"},
      {"caf\xC3\xA8", true, "caf\xE8"},
      {"caf\xE2\x82\xAC", true, "caf\xA0"},   // the euro sign
      {"\xEF\xAC\x81n", true, "\x93n"},         // the fi ligature
      {"", true, ""},
      {"na\xD0\x96ve", false, ""},             // Cyrillic: no code
      {"na\xEFve", false, ""},                 // Latin-1 bytes, not UTF-8
      {"\xC3", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string out = "untouched";
    EXPECT_EQ(NSCharmorph::Utf8ToPdfDocEncoding(c.utf8, out), c.converts);
    // The preset text shows that a refused conversion writes nothing, and that the empty password
    // really is written as empty.
    EXPECT_EQ(out, c.converts ? c.encoded : "untouched");
  }
}

}  // namespace

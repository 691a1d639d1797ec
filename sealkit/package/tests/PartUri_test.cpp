/*
 * Tests the conversion between part names and URI paths in both directions. Encoding has one exact
 * result per name, and decoding it must give the name back; decoding alone also accepts forms that
 * Encode does not write, and refuses those that are no text.
 */
#include "../PartUri_p.h"

#include <gtest/gtest.h>

namespace {

TEST(PartUri, EncodesOnlyWhatAUriPathCannotHold) {
  const std::pair<std::wstring, std::string> rows[] = {
      {L"word/document.xml", "word/document.xml"},
      {L"word/media/image 1.png", "word/media/image%201.png"},
      {L"word/media/bild_\u00e4.png", "word/media/bild_%C3%A4.png"},
      {L"a&b!$'()*+,;=:@-._~.xml", "a&b!$'()*+,;=:@-._~.xml"},
      {L"100%/x?y#z[1]\"<>\\^`{|}.xml", "100%25/x%3Fy%23z%5B1%5D%22%3C%3E%5C%5E%60%7B%7C%7D.xml"},
      {L"\U0001F600.bin", "%F0%9F%98%80.bin"},
  };
  for (const auto& [name, uri] : rows) {
    EXPECT_EQ(NSPartUri::Encode(name), uri);
    std::wstring back;
    // Copying the bytes one by one into wide characters is sound because an encoded URI is pure
    // ASCII.
    ASSERT_TRUE(NSPartUri::Decode(std::wstring(uri.begin(), uri.end()), back)) << uri;
    EXPECT_EQ(back, name) << uri;
  }
}

// A broken sequence refuses the whole URI; no partly decoded name is accepted.
TEST(PartUri, DecodesAnyFormAndRefusesBrokenOnes) {
  struct Row {
    std::wstring uri;
    bool decoded;
    std::wstring name;
  };
  const Row rows[] = {
      {L"/word/media/bild_%c3%a4.png", true, L"/word/media/bild_\u00e4.png"},  // lower-case hex
      {L"/word/media/image 1.png", true, L"/word/media/image 1.png"},          // written unencoded
      {L"/word/bild_\u00e4%20x.png", true, L"/word/bild_\u00e4 x.png"},
      {L"/a%2", false, L""},
      {L"/a%zz", false, L""},
      {L"/a%", false, L""},
      {L"/a%00b", false, L""},
      {L"/a%C3", false, L""},       // a cut UTF-8 sequence
      {L"/a%C0%AF", false, L""},    // an overlong "/"
      {L"/%ED%A0%80", false, L""},  // a surrogate
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.uri.begin(), row.uri.end()));
    // A value that no row expects, so a successful Decode must really have set the name.
    std::wstring name = L"unchanged";
    EXPECT_EQ(NSPartUri::Decode(row.uri, name), row.decoded);
    if (row.decoded) {
      EXPECT_EQ(name, row.name);
    }
  }
}

}  // namespace

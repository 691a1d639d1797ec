/*
 * Checks how PDF text strings become code points and go back to UTF-8. The encoding is chosen by
 * the leading bytes: a UTF-16 mark of either byte order, a UTF-8 mark, or PDFDocEncoding when
 * there is none. Expected values are written out by hand for the special cases, and the full
 * single-byte table is compared with a separate implementation run through Python.
 */
#include "core/PdfTextString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/GString.h"

namespace {

std::vector<unsigned> decoded(const std::string& bytes) {
  // The length is passed explicitly because UTF-16 text contains zero bytes that would end a C
  // string.
  GString s(bytes.data(), static_cast<int>(bytes.size()));
  PdfTextString text(&s);
  return std::vector<unsigned>(text.codePoints(), text.codePoints() + text.length());
}

TEST(PdfTextString, DecodesByByteOrderMarkOrPdfDocEncoding) {
  using CodePoints = std::vector<unsigned>;
  // The pair d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. A high half with nothing
  // after it is kept as it is, and bytes without a PDFDocEncoding meaning become 0.
  const struct {
    const char* what;
    std::string bytes;
    CodePoints codePoints;
  } cases[] = {
      {"UTF-16BE with a pair", std::string("\xfe\xff\x00\x41\xd8\x3d\xde\x00", 8), {0x41, 0x1f600}},
      {"UTF-16LE", std::string("\xff\xfe\x41\x00", 4), {0x41}},
      {"UTF-8", "\xef\xbb\xbf\xe2\x82\xac", {0x20ac}},
      {"PDFDocEncoding specials", "\x80\x95\xad", {0x2022, 0x141, 0}},
      {"PDFDocEncoding ASCII", "AB", {0x41, 0x42}},
      {"PDFDocEncoding accents", "\x18\xa0\xe9\x7f\x9f", {0x2d8, 0x20ac, 0xe9, 0, 0}},
      {"odd UTF-16 byte dropped", std::string("\xfe\xff\x00", 3), {}},
      {"lone surrogate at the end", std::string("\xfe\xff\xd8\x3d", 4), {0xd83d}},
      {"mark alone", "\xef\xbb\xbf", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decoded(c.bytes), c.codePoints);
  }
}

TEST(PdfTextString, ToUtf8LeavesOutCodePointsBeyondUnicode) {
  PdfTextString text;
  // The last value is one past the highest Unicode code point, 0x10ffff, and has no UTF-8 form in
  // the result.
  const unsigned codePoints[] = {0x41, 0x20ac, 0x1f600, 0x110000};
  text.insert(0, codePoints, 4);
  std::unique_ptr<GString> utf8(text.toUtf8());
  EXPECT_EQ(std::string(utf8->cstr(), static_cast<size_t>(utf8->length())),
            "\x41\xe2\x82\xac\xf0\x9f\x98\x80");
}

TEST(PdfTextString, InsertsAtValidPositionsOnly) {
  GString abc("abc");
  PdfTextString text(&abc);
  // Positions outside 0 to length change nothing, and the call still returns the text so that it
  // can be chained.
  text.insert(5, 'x')->insert(-1, 'x');
  EXPECT_EQ(text.length(), 3);
  text.insert(1, 'X');
  GString tail("\xfe\xff\x00\x5a", 4);
  // A position equal to the length is valid and appends. The inserted string is decoded by its own
  // mark, so 00 5a becomes Z.
  text.insert(4, &tail);
  const PdfTextString copy(&text);
  EXPECT_EQ(std::vector<unsigned>(copy.codePoints(), copy.codePoints() + copy.length()),
            (std::vector<unsigned>{'a', 'X', 'b', 'c', 'Z'}));
}

}  // namespace

namespace {

// pikepdf's "pdfdoc" codec is an independent reading of the same table; its three
// undefined codes fail to decode there and give U+0000 here.
TEST(PdfTextString, PdfDocEncodingAgreesWithPikepdf) {
  FILE* judge = popen(
      "/usr/bin/python3 -c \""
      "import pikepdf\n"
      "for b in range(256):\n"
      "    try: print(ord(bytes([b]).decode('pdfdoc')))\n"
      "    except Exception: print(0)\n"
      "\"",
      "r");
  ASSERT_NE(judge, nullptr);
  std::vector<unsigned> expected;
  for (unsigned cp; std::fscanf(judge, "%u", &cp) == 1;) expected.push_back(cp);
  // A missing interpreter or module gives a nonzero status, so the test fails instead of comparing
  // an empty table.
  ASSERT_EQ(pclose(judge), 0);
  ASSERT_EQ(expected.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    // Bytes that start a byte-order mark are decoded alone here, never as a mark.
    EXPECT_EQ(decoded(std::string(1, static_cast<char>(b))), std::vector<unsigned>{expected[b]})
        << "byte " << b;
  }
}

}  // namespace

/*
 * Feeds small Type 1 font programs to the parser and compares the font name and built-in encoding
 * it reports with known answers. The answers come from the fontTools facts for installed fonts and
 * from the tables beside hand-written headers. The helpers build the input: one writes a plain
 * text header around given encoding lines, the other wraps bytes as a binary segment, and the last
 * test cuts such a header in two to see it joined again.
 */
#include "content/font/FoFiType1.h"

#include <gtest/gtest.h>

#include <sstream>

#include "content/BuiltinEncodings.h"
#include "content/font/tests/font_test_support.h"

using namespace fonttest;

namespace {

// A null name compares as the text "(none)", so a failure shows a readable value on both sides.
const char* nameOr(const char* name) { return name ? name : "(none)"; }

TEST(FoFiType1, ReadsNamesAndEncodingsAsFontToolsDoes) {
  for (const DebianFont& debianFont : {urwNimbusPfa, urwDingbatsPfa, urwNimbusPfb}) {
    const std::string path = requireFont(debianFont);
    SCOPED_TRACE(path);
    const Bytes bytes = readFile(path);
    FoFiType1 font(bytesOf(bytes), int(bytes.size()));
    const char* const* encoding = font.getBuiltinEncoding();
    ASSERT_NE(encoding, nullptr);
    // Marks the codes the fact lines speak for; the loop after them holds the remaining codes to a
    // looser rule.
    std::vector<bool> named(256, false);
    for (const std::string& line : facts("type1 '" + path + "'")) {
      std::istringstream in(line);
      std::string first, second;
      in >> first >> second;
      if (first == "name") {
        EXPECT_STREQ(nameOr(font.getFontName()), second.c_str());
      } else if (first == "encoding") {
        EXPECT_EQ(second, "StandardEncoding");
        // Compares pointers, not texts: the parser must hand out the shared standard table itself.
        EXPECT_EQ(encoding, standardEncodingNames);
        // No line per code is needed for the standard table, so all 256 are marked and the closing
        // loop has nothing left to check.
        named.assign(256, true);
      } else {
        const int code = std::stoi(first);
        named[size_t(code)] = true;
        EXPECT_STREQ(nameOr(encoding[code]), second.c_str()) << "code " << code;
      }
    }
    // A code the facts leave out may be null or ".notdef", but may not carry a real glyph name.
    for (int code = 0; code < 256; ++code) {
      if (!named[size_t(code)] && encoding[code]) {
        EXPECT_STREQ(encoding[code], ".notdef") << "code " << code;
      }
    }
  }
}

// The eol argument applies to the fixed lines only. encodingLines must bring its own line ends,
// since "readonly def" is joined straight on to it.
std::string header(const std::string& encodingLines, const std::string& eol = "\n") {
  return "%!PS-AdobeFont-1.0: Test 001" + eol + "/FontName /Test-Regular def" + eol +
         "/Encoding 256 array" + eol + "0 1 255 {1 index exch /.notdef put} for" + eol +
         encodingLines + "readonly def" + eol + "/FontMatrix [0.001 0 0 0.001 0 0] def" + eol;
}

TEST(FoFiType1, ReadsEncodingLines) {
  // The octal row reads 8#101 as 64 + 1 = 65. A null name in a row means the slot must be empty.
  const struct {
    const char* what;
    std::string text;
    std::vector<std::pair<int, const char*>> names;
  } cases[] = {
      {"two groups on a line", header("dup 65 /A put dup 66 /B put\n"), {{65, "A"}, {66, "B"}}},
      {"octal code", header("dup 8#101 /A put\n"), {{65, "A"}}},
      {"dup closing the line before", header("dup 65 /A put dup\n66 /B put\n"),
       {{65, "A"}, {66, "B"}}},
      {"dup closing a CR LF line", header("dup 65 /A put dup\r\n66 /B put\r\n", "\r\n"),
       {{65, "A"}, {66, "B"}}},
      {"CR line ends", header("dup 65 /A put\r", "\r"), {{65, "A"}}},
      {"later entry wins, codes past 255 ignored", header("dup 65 /A put\ndup 65 /B put\ndup 300 /C put\n"),
       {{65, "B"}}},
      {"junk ends the line", header("dup 65 /A junk dup 66 /B put\n"), {{65, "A"}, {66, nullptr}}},
      {"entry lines after the closing def are not read", header("") + "dup 67 /C put\n",
       {{67, nullptr}}},
  };
  for (const auto& c : cases) {
    FoFiType1 font(bytesOf(c.text), int(c.text.size()));
    EXPECT_STREQ(nameOr(font.getFontName()), "Test-Regular") << c.what;
    const char* const* encoding = font.getBuiltinEncoding();
    ASSERT_NE(encoding, nullptr) << c.what;
    // The "for" line in the header puts /.notdef everywhere, yet untouched codes are expected to
    // be null, not ".notdef".
    for (const auto& [code, name] : c.names) {
      if (name) EXPECT_STREQ(nameOr(encoding[code]), name) << c.what << " code " << code;
      else EXPECT_EQ(encoding[code], nullptr) << c.what << " code " << code;
    }
  }
}

TEST(FoFiType1, ScansOnlyTheHeader) {
  const struct {
    const char* what;
    std::string text;
    const char* name;
    bool standardEncoding;
  } cases[] = {
      {"standard encoding", "%!FontType1\n/FontName /S def\n/Encoding StandardEncoding def\n", "S",
       true},
      {"no encoding", "%!FontType1\n/FontName /S def\n", "S", false},
      {"name after 100 lines", "%!FontType1\n" + std::string(100, '\n') + "/FontName /Late def\n",
       nullptr, false},
      {"name without a slash", "%!FontType1\n/FontName Bad def\n", nullptr, false},
      {"empty", "", nullptr, false},
  };
  for (const auto& c : cases) {
    FoFiType1 font(bytesOf(c.text), int(c.text.size()));
    if (c.name) EXPECT_STREQ(nameOr(font.getFontName()), c.name) << c.what;
    else EXPECT_EQ(font.getFontName(), nullptr) << c.what;
    EXPECT_EQ(font.getBuiltinEncoding(), c.standardEncoding ? standardEncodingNames : nullptr)
        << c.what;
  }
}

// The length is four bytes, lowest first: a body of 300 bytes (0x12c) gives 0x2c, 0x01, 0, 0.
Bytes segment(int type, const Bytes& body) {
  const unsigned n = unsigned(body.size());
  return Bytes{char(0x80), char(type), char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + body;
}

TEST(FoFiType1, JoinsSegmentedPrograms) {
  const std::string text = header("dup 65 /A put\n");
  // Half way falls inside the "for" line of the encoding, so the array can be read only if the
  // second segment's six header bytes are dropped from the joined text.
  const size_t cut = text.size() / 2;
  const Bytes whole =
      segment(1, text.substr(0, cut)) + segment(1, text.substr(cut)) + segment(2, "\0\1\2") + "\x80\x03";
  FoFiType1 font(bytesOf(whole), int(whole.size()));
  EXPECT_STREQ(nameOr(font.getFontName()), "Test-Regular");
  ASSERT_NE(font.getBuiltinEncoding(), nullptr);
  EXPECT_STREQ(nameOr(font.getBuiltinEncoding()[65]), "A");

  // A segment whose length passes the end stops the join where it stands.
  Bytes damaged = segment(1, text);
  // These are the lowest and highest bytes of the length, which becomes 0x7f0000ff, far more than
  // the bytes that follow.
  damaged[2] = char(0xff);
  damaged[5] = char(0x7f);
  FoFiType1 cut1(bytesOf(damaged), int(damaged.size()));
  EXPECT_EQ(cut1.getFontName(), nullptr);
  // Cuts the input at every seventh length, from none at all, so that it ends within headers as
  // well as bodies. The answers are not compared; the calls only have to return.
  for (size_t n = 0; n < whole.size(); n += 7) {
    FoFiType1 part(bytesOf(whole), int(n));
    part.getFontName();
    part.getBuiltinEncoding();
  }
}

}  // namespace

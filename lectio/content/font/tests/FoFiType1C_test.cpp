/*
 * Tests the CFF parser in two ways. Installed fonts are cut down to their CFF table and compared
 * with what fontTools reports through facts(). Small programs assembled by buildCff() from a
 * CffSpec then reach cases chosen byte by byte: predefined and custom charsets and encodings, CID
 * maps, FDSelect forms and damaged data. Both kinds go through parse(), which returns null when
 * the program is rejected.
 */
#include "content/font/FoFiType1C.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <sstream>

#include "content/BuiltinEncodings.h"
#include "core/Memory.h"
#include "content/font/tests/font_test_support.h"

using namespace fonttest;

namespace {

// The parser borrows the bytes: they are kept for the whole test program.
std::unique_ptr<FoFiType1C> parse(const Bytes& bytes) {
  // A deque, because adding to its end leaves the earlier elements where they are; a vector could
  // move them while fonts still point at their bytes.
  static std::deque<Bytes> kept;
  kept.push_back(bytes);
  return std::unique_ptr<FoFiType1C>(FoFiType1C::make(bytesOf(kept.back()), int(bytes.size())));
}

// Reads `size` bytes, most significant first: 01 87 gives 391. The caller keeps pos + size within
// the bytes.
unsigned bigEndianAt(const Bytes& bytes, size_t pos, int size) {
  unsigned v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[pos + size_t(i)]);
  return v;
}

// The "CFF " table of an OpenType file, or of the first face of a collection,
// found through its table directory.
Bytes cffTableOf(const Bytes& file) {
  // A collection holds the offset of its first face at byte 12; a plain font starts at 0.
  const size_t start = file.compare(0, 4, "ttcf") == 0 ? bigEndianAt(file, 12, 4) : 0;
  const unsigned tables = bigEndianAt(file, start + 4, 2);
  for (unsigned i = 0; i < tables; ++i) {
    // Directory records of 16 bytes follow a 12-byte header, with the table's offset at +8 and its
    // length at +12. That offset counts from the start of the file, even inside a collection, so
    // `start` is not added to it.
    const size_t record = start + 12 + 16 * i;
    if (file.compare(record, 4, "CFF ") == 0)
      return file.substr(bigEndianAt(file, record + 8, 4), bigEndianAt(file, record + 12, 4));
  }
  return Bytes();
}

TEST(FoFiType1C, ReadsNamesAndEncodingsAsFontToolsDoes) {
  for (const DebianFont& debianFont : {texGyreTermes, urwNimbusOtf, urwDingbatsOtf, urwSymbolOtf}) {
    const std::string path = requireFont(debianFont);
    SCOPED_TRACE(path);
    auto font = parse(cffTableOf(readFile(path)));
    ASSERT_TRUE(font);
    const char* const* encoding = font->getBuiltinEncoding();
    ASSERT_NE(encoding, nullptr);
    // Marks the codes fontTools reported. The loop at the end requires the others to be null or
    // ".notdef", so a name invented by the parser fails too.
    std::vector<bool> named(256, false);
    for (const std::string& line : facts("cff '" + path + "' 0")) {
      std::istringstream in(line);
      std::string first, second;
      in >> first >> second;
      if (first == "name") {
        EXPECT_STREQ(font->getFontName(), second.c_str());
      } else if (first == "encoding") {
        // Compares pointers: a predefined encoding must be the shared table itself. That settles
        // all 256 codes, so they are all marked.
        EXPECT_EQ(encoding, second == "StandardEncoding" ? standardEncodingNames
                                                         : cffExpertEncodingNames);
        named.assign(256, true);
      } else {
        const int code = std::stoi(first);
        named[size_t(code)] = true;
        EXPECT_STREQ(encoding[code], second.c_str()) << "code " << code;
      }
    }
    for (int code = 0; code < 256; ++code) {
      if (!named[size_t(code)] && encoding[code]) {
        EXPECT_STREQ(encoding[code], ".notdef") << "code " << code;
      }
    }
  }
}

TEST(FoFiType1C, CIDKeyedProgramsHaveNoEncoding) {
  const std::string path = requireFont(notoSansCJK);
  auto font = parse(cffTableOf(readFile(path)));
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->isCIDKeyed());
  EXPECT_EQ(font->getBuiltinEncoding(), nullptr);
  const std::vector<std::string> judged = facts("cff '" + path + "' 0");
  ASSERT_GE(judged.size(), 2u);
  EXPECT_EQ(judged[0], std::string("name ") + font->getFontName());
  EXPECT_EQ(judged[1], "cid");
}

// A hand-made CFF program: every DICT operand is written in five bytes, so the
// Top DICT's size does not depend on the offsets in it.
struct CffSpec {
  bool cid = false;
  int glyphs = 3;
  int charset = 0;       // predefined charset 0..2, or -1 for charsetBytes
  Bytes charsetBytes;
  int encoding = 0;      // predefined encoding 0..1, or -1 for encodingBytes
  Bytes encodingBytes;
  std::vector<std::string> strings;
  int fdCount = 1;
  Bytes fdSelectBytes;   // CID-keyed only; empty for none
  Bytes lead;            // bytes before the header
};

// A CFF INDEX: count, offset size 2, one more offset than items, then the data. Offsets start at
// 1, so "ab" and "c" give offsets 1, 3 and 4. An empty INDEX is the zero count alone.
Bytes index(const std::vector<Bytes>& items) {
  if (items.empty()) return u16(0);
  Bytes offsets, data;
  for (const Bytes& item : items) {
    offsets += u16(1 + unsigned(data.size()));
    data += item;
  }
  offsets += u16(1 + unsigned(data.size()));
  return u16(unsigned(items.size())) + char(2) + offsets + data;
}

Bytes operand(int v) { return char(29) + u32(unsigned(v)); }

Bytes buildCff(const CffSpec& s) {
  auto topDict = [&s](int charset, int encoding, int charStrings, int fdArray, int fdSelect) {
    Bytes d;
    // Operator 12 30 (ROS) makes the program CID-keyed, and CFF wants it first in the Top DICT.
    if (s.cid) d += operand(391) + operand(392) + operand(0) + Bytes("\x0c\x1e", 2);
    // Operators 15, 16 and 17 set the charset, encoding and CharStrings; 12 36 and 12 37 below set
    // FDArray and FDSelect.
    d += operand(charset) + char(15) + operand(encoding) + char(16) + operand(charStrings) + char(17);
    if (s.cid) d += operand(fdArray) + Bytes("\x0c\x24", 2) + operand(fdSelect) + Bytes("\x0c\x25", 2);
    return d;
  };
  std::vector<Bytes> strings(s.strings.begin(), s.strings.end());
  // The length is given explicitly because the zero byte in the header would otherwise end the
  // literal.
  const Bytes head = Bytes("\1\0\4\2", 4) + index({"Hand"});
  const Bytes tail = index(strings) + index({});
  // A Top DICT filled with zeros is as long as the final one, so it can be measured before the
  // offsets are known.
  const int charStrings =
      int(head.size() + index({topDict(0, 0, 0, 0, 0)}).size() + tail.size());
  const Bytes glyphs = index(std::vector<Bytes>(size_t(s.glyphs), Bytes("\x0e")));
  int pos = charStrings + int(glyphs.size());
  // From here `pos` follows the layout of the return statement, and the two must keep the same
  // order. Offsets count from the header, so `lead` is left out of them.
  const int charset = s.charset >= 0 ? s.charset : pos;
  pos += int(s.charsetBytes.size());
  const int encoding = s.encoding >= 0 ? s.encoding : pos;
  pos += int(s.encodingBytes.size());
  const Bytes fdArray = s.cid ? index(std::vector<Bytes>(size_t(s.fdCount), Bytes())) : Bytes();
  const int fdArrayAt = pos;
  pos += int(fdArray.size());
  const int fdSelect = s.fdSelectBytes.empty() ? 0 : pos;
  return s.lead + head + index({topDict(charset, encoding, charStrings, fdArrayAt, fdSelect)}) +
         tail + glyphs + s.charsetBytes + s.encodingBytes + fdArray + s.fdSelectBytes;
}

TEST(FoFiType1C, ReadsPredefinedCharsetsAndEncodings) {
  CffSpec spec;
  // More glyphs than any predefined charset names, so the glyph count is cut to the charset's
  // size: 229 here.
  spec.glyphs = 300;
  spec.encoding = 1;
  // One stray byte before the header is tolerated; RejectsDamagedPrograms shows that two are not.
  spec.lead = " ";
  auto font = parse(buildCff(spec));
  ASSERT_TRUE(font);
  EXPECT_STREQ(font->getFontName(), "Hand");
  EXPECT_EQ(font->getGlyphCount(), 229);
  EXPECT_EQ(font->getBuiltinEncoding(), cffExpertEncodingNames);
  int count = 5;
  EXPECT_EQ(font->getCIDToGIDMap(&count), nullptr);
  EXPECT_EQ(count, 0);

  const struct {
    int charset, glyphs;
  } limits[] = {{0, 229}, {1, 166}, {2, 87}};
  for (const auto& c : limits) {
    spec.charset = c.charset;
    spec.lead.clear();
    spec.encoding = 0;
    font = parse(buildCff(spec));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->getGlyphCount(), c.glyphs);
    EXPECT_EQ(font->getBuiltinEncoding(), standardEncodingNames);
  }
}

TEST(FoFiType1C, BuildsCustomEncodings) {
  CffSpec spec;
  spec.glyphs = 4;
  spec.charset = -1;
  spec.charsetBytes = Bytes(1, '\0') + u16(34) + u16(391) + u16(35);  // A, own string, B
  spec.strings = {"custom"};
  // Codes go to glyphs from 1 on, as glyph 0 is .notdef. In format 1, first code 0x30 with 2 more
  // covers 0x30 to 0x32. A range from 0xfe must stop at 0xff and not wrap to code 0. The high bit
  // of the format byte announces a supplement, which here gives code 0x20 the string 391.
  const struct {
    const char* what;
    Bytes encoding;
    std::vector<std::pair<int, const char*>> names;
  } cases[] = {
      {"format 0", Bytes("\0\3\x41\x61\x42", 5), {{0x41, "A"}, {0x61, "custom"}, {0x42, "B"}}},
      {"format 0 counting more codes than glyphs", Bytes("\0\7\x41\x61\x42\x43\x44\x45\x46", 9),
       {{0x41, "A"}, {0x61, "custom"}, {0x42, "B"}, {0x43, nullptr}}},
      {"format 1 ranges", Bytes("\1\1\x30\2", 4), {{0x30, "A"}, {0x31, "custom"}, {0x32, "B"}}},
      {"format 1 past code 255", Bytes("\1\1\xfe\2", 4), {{0xfe, "A"}, {0xff, "custom"}, {0, nullptr}}},
      {"supplement", Bytes("\x80\1\x41\1\x20", 5) + u16(391),
       {{0x41, "A"}, {0x20, "custom"}}},
  };
  for (const auto& c : cases) {
    spec.encoding = -1;
    spec.encodingBytes = c.encoding;
    auto font = parse(buildCff(spec));
    ASSERT_TRUE(font) << c.what;
    const char* const* encoding = font->getBuiltinEncoding();
    ASSERT_NE(encoding, nullptr) << c.what;
    for (const auto& [code, name] : c.names) {
      if (name) EXPECT_STREQ(encoding[code], name) << c.what << " code " << code;
      else EXPECT_EQ(encoding[code], nullptr) << c.what << " code " << code;
    }
  }
  // A glyph whose SID points past the String INDEX spoils the whole program.
  spec.charsetBytes = Bytes(1, '\0') + u16(34) + u16(392) + u16(35);
  // This encoding passed above, so only the charset can cause the failure: 391 is the first own
  // string, and there is no second.
  spec.encodingBytes = Bytes("\0\3\x41\x61\x42", 5);
  EXPECT_FALSE(parse(buildCff(spec)));
}

TEST(FoFiType1C, MapsCIDsToGlyphs) {
  CffSpec spec;
  spec.cid = true;
  spec.glyphs = 3;
  spec.charset = -1;
  // Each range is a first CID and a 16-bit count of further ones, so glyph 1 gets CID 100 and
  // glyph 2 gets CID 7.
  spec.charsetBytes = Bytes(1, '\2') + u16(100) + u16(0) + u16(7) + u16(0);  // format 2
  auto font = parse(buildCff(spec));
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->isCIDKeyed());
  EXPECT_EQ(font->getBuiltinEncoding(), nullptr);
  int count = 0;
  int* map = font->getCIDToGIDMap(&count);
  ASSERT_NE(map, nullptr);
  // The map's size is the highest CID plus one, whatever the glyph order; CIDs without a glyph,
  // such as 50, map to 0.
  EXPECT_EQ(count, 101);
  EXPECT_EQ(map[100], 1);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[50], 0);
  memFree(map);

  // Format 1 ranges: glyphs 1 and 2 get CIDs 100 and 101.
  spec.charsetBytes = Bytes(1, '\1') + u16(100) + Bytes(1, '\1');
  font = parse(buildCff(spec));
  ASSERT_TRUE(font);
  map = font->getCIDToGIDMap(&count);
  ASSERT_EQ(count, 102);
  EXPECT_EQ(map[101], 2);
  memFree(map);

  // FDSelect: indices must name a font dictionary, ranges must stay inside the glyphs.
  const struct {
    const char* what;
    int fdCount;
    Bytes fdSelect;
    bool parses;
  } selects[] = {
      {"format 0", 2, Bytes("\0\0\1\1", 4), true},
      {"format 0, index past the dictionaries", 2, Bytes("\0\0\2\1", 4), false},
      {"format 0, truncated", 2, Bytes("\0\0", 2), false},
      {"format 3", 2, Bytes("\3", 1) + u16(2) + u16(0) + Bytes("\0", 1) + u16(1) + Bytes("\1", 1) + u16(3), true},
      {"format 3, range past the glyphs", 2, Bytes("\3", 1) + u16(1) + u16(0) + Bytes("\0", 1) + u16(9), false},
      {"format 3, backwards range", 2, Bytes("\3", 1) + u16(1) + u16(2) + Bytes("\0", 1) + u16(1), false},
      {"unknown format", 1, Bytes("\7", 1), true},
  };
  for (const auto& c : selects) {
    spec.fdCount = c.fdCount;
    spec.fdSelectBytes = c.fdSelect;
    EXPECT_EQ(bool(parse(buildCff(spec))), c.parses) << c.what;
  }
}

TEST(FoFiType1C, RejectsDamagedPrograms) {
  CffSpec spec;
  // Custom tables put the encoding at the very end of the program, so even the loss of the last
  // byte cuts something the parser reads.
  spec.charset = -1;
  spec.charsetBytes = Bytes(1, '\0') + u16(34) + u16(35);
  spec.encoding = -1;
  spec.encodingBytes = Bytes("\0\2\x41\x42", 4);
  const Bytes whole = buildCff(spec);
  ASSERT_TRUE(parse(whole));
  // Every truncation fails cleanly: each one cuts a structure the parse needs.
  for (size_t n = 0; n < whole.size(); ++n) EXPECT_FALSE(parse(whole.substr(0, n))) << n;
  EXPECT_FALSE(parse("  " + whole));
  Bytes noName = whole;
  // Bytes 4 and 5 are the count of the Name INDEX, right after the four-byte header.
  noName.replace(4, 2, u16(0));
  EXPECT_FALSE(parse(noName));
}

}  // namespace

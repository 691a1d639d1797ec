#include "content/font/FoFiTrueType.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <sstream>

#include "core/Memory.h"
#include "content/font/tests/font_test_support.h"
#include "kel_test/TempFolder.h"

using namespace fonttest;

namespace {

// The parser borrows the bytes: they are kept for the whole test program.
std::unique_ptr<FoFiTrueType> parse(const Bytes& bytes, int face = 0, bool fork = false) {
  static std::deque<Bytes> kept;
  kept.push_back(bytes);
  return std::unique_ptr<FoFiTrueType>(
      FoFiTrueType::make(bytesOf(kept.back()), int(bytes.size()), face, fork));
}

// Every subtable, sample code, glyph name and (for CID-keyed CFF) CID that
// fontTools reads must come out of our parser the same.
void expectSameAsFontTools(const std::string& path, int face) {
  SCOPED_TRACE(path + " face " + std::to_string(face));
  std::unique_ptr<FoFiTrueType> font(FoFiTrueType::load(path.c_str(), face));
  ASSERT_TRUE(font);
  const std::string where = "'" + path + "' " + std::to_string(face);

  int subtable = -1, mismatches = 0, checked = 0;
  for (const std::string& line : facts("cmaps " + where)) {
    std::istringstream in(line);
    if (line.rfind("subtable", 0) == 0) {
      std::string word;
      int platform, encoding, format;
      in >> word >> platform >> encoding >> format;
      ++subtable;
      ASSERT_LT(subtable, font->getCmapCount());
      EXPECT_EQ(font->getCmapPlatform(subtable), platform);
      EXPECT_EQ(font->getCmapEncoding(subtable), encoding);
      EXPECT_EQ(font->getCmapFormat(subtable), format);
      continue;
    }
    int code, glyph;
    in >> code >> glyph;
    ++checked;
    if (font->mapCodeToGID(subtable, code) != glyph && ++mismatches <= 5)
      ADD_FAILURE() << "subtable " << subtable << " code " << code << ": "
                    << font->mapCodeToGID(subtable, code) << ", fontTools " << glyph;
  }
  EXPECT_EQ(subtable + 1, font->getCmapCount());
  EXPECT_GT(checked, 0);

  for (const std::string& line : facts("names " + where)) {
    std::istringstream in(line);
    std::string name;
    int glyph;
    in >> name >> glyph;
    if (font->glyphForName(name.c_str()) != glyph && ++mismatches <= 10)
      ADD_FAILURE() << "glyph name " << name << ": " << font->glyphForName(name.c_str())
                    << ", fontTools " << glyph;
  }

  int count = 0;
  int* map = font->getCIDToGIDMap(&count);
  if (font->openTypeCFF && map) {
    for (const std::string& line : facts("cidmap " + where)) {
      std::istringstream in(line);
      if (line.rfind("count", 0) == 0) {
        std::string word;
        int expected;
        in >> word >> expected;
        EXPECT_EQ(count, expected);
        continue;
      }
      int cid, glyph;
      in >> cid >> glyph;
      if ((cid >= count || map[cid] != glyph) && ++mismatches <= 15)
        ADD_FAILURE() << "CID " << cid << ", fontTools glyph " << glyph;
    }
  }
  memFree(map);
}

TEST(FoFiTrueType, ReadsDebianFontsAsFontToolsDoes) {
  const struct {
    DebianFont font;
    int face;
    bool cff;
  } cases[] = {
      {dejaVuSans, 0, false},   {wqyZenHei, 0, false},    {wqyZenHei, 1, false},
      {notoSansCJK, 0, true},   {texGyreTermes, 0, true}, {urwDingbatsOtf, 0, true},
  };
  for (const auto& c : cases) {
    const std::string path = requireFont(c.font);
    expectSameAsFontTools(path, c.face);
    std::unique_ptr<FoFiTrueType> font(FoFiTrueType::load(path.c_str(), c.face));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->openTypeCFF, c.cff) << path;
  }
}

TEST(FoFiTrueType, ReadsFontBuilderEdgeFontsAsFontToolsDoes) {
  // (3,0) symbol cmap; formats 0, 4, 6 and 12 side by side; nested composite
  // glyphs and fewer hmtx entries than glyphs; a CFF-based OpenType font.
  kel_test::TempFolder folder("lectio-fonts");
  for (const char* kind : {"tt", "symbol", "formats", "cff"}) {
    const std::string path = (folder / kind).string();
    facts(std::string("build ") + kind + " '" + path + "'");
    expectSameAsFontTools(path, 0);
  }
  std::unique_ptr<FoFiTrueType> symbol(FoFiTrueType::load((folder / "symbol").c_str(), 0));
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->getCmapPlatform(0), 3);
  EXPECT_EQ(symbol->getCmapEncoding(0), 0);
  EXPECT_EQ(symbol->mapCodeToGID(0, 0xF041), 2);
  EXPECT_EQ(symbol->mapCodeToGID(0, 0x41), 0);
}

TEST(FoFiTrueType, GlyphCountFollowsLoca) {
  const struct {
    int maxpGlyphs, locaFormat, locaBytes, glyphs;  // -1: does not parse
  } cases[] = {
      {2, 0, 12, 2},  // short entries: 6 of them cover 2 glyphs
      {2, 0, 4, 1},   // 2 entries describe 1 glyph
      {2, 1, 8, 1},   // long entries: 2 of them
      {2, 1, 3, -1},  // shorter than one entry
      {0, 0, 2, 0},
  };
  for (const auto& c : cases) {
    auto font = parse(sfnt(minimalTrueType(c.maxpGlyphs, c.locaFormat, c.locaBytes)));
    if (c.glyphs < 0) {
      EXPECT_FALSE(font) << c.locaBytes;
      continue;
    }
    ASSERT_TRUE(font) << c.locaBytes;
    EXPECT_EQ(font->getGlyphCount(), c.glyphs) << c.locaBytes;
  }
}

TEST(FoFiTrueType, RejectsMissingOrOutOfRangeTables) {
  auto tables = minimalTrueType(1, 0, 4);
  EXPECT_TRUE(parse(sfnt(tables)));
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"}) {
    auto without = tables;
    without.erase(tag);
    EXPECT_FALSE(parse(sfnt(without))) << tag;
  }
  // The glyf record's length passes the end of the file: the record is dropped.
  Bytes font = sfnt(tables);
  const size_t glyfRecord = font.find("glyf");
  font.replace(glyfRecord + 12, 4, u32(0x7ffffff0));
  EXPECT_FALSE(parse(font));
  // Truncated anywhere, the font parses or not, but never reads past its end.
  const Bytes whole = sfnt(tables);
  for (size_t n = 0; n < whole.size(); ++n) parse(whole.substr(0, n));
  // An OpenType CFF font needs "CFF " instead of loca and glyf.
  auto cff = tables;
  cff.erase("loca");
  cff.erase("glyf");
  EXPECT_FALSE(parse(sfnt(cff, Bytes("OTTO"))));
  cff["CFF "] = Bytes(4, '\0');
  auto otto = parse(sfnt(cff, Bytes("OTTO")));
  ASSERT_TRUE(otto);
  EXPECT_TRUE(otto->openTypeCFF);
  int count = 7;
  EXPECT_EQ(otto->getCIDToGIDMap(&count), nullptr);
  EXPECT_EQ(count, 0);
}

// Format 4 with segments 0x20..0x7e (delta -29) and 0x80..0x81 through the
// glyph array, and no closing 0xffff segment.
Bytes format4() {
  const unsigned segments = 2;
  Bytes t = u16(4) + u16(0) + u16(0) + u16(2 * segments) + u16(0) + u16(0) + u16(0);
  t += u16(0x7e) + u16(0x81);                  // end codes
  t += u16(0);                                 // reserved pad
  t += u16(0x20) + u16(0x80);                  // start codes
  t += u16(0x10000 - 29) + u16(5);             // deltas
  t += u16(0) + u16(2);                        // range offsets: the second reaches the array
  t += u16(40) + u16(0);                       // glyph array: 0x80 -> 40 + 5, 0x81 -> 0
  t.replace(2, 2, u16(unsigned(t.size())));
  return t;
}

Bytes format2SingleByte() {
  Bytes t = u16(2) + u16(0) + u16(0);
  t += Bytes(512, '\0');                                // every key picks sub-header 0
  t += u16(0) + u16(256) + u16(0) + u16(2);             // first 0, count 256, delta 0, offset 2
  for (unsigned c = 0; c < 256; ++c) t += u16(c == 0x41 ? 7 : 0);
  return t;
}

TEST(FoFiTrueType, MapsCodesThroughEachFormat) {
  Bytes format0 = u16(0) + u16(6 + 256) + u16(0) + Bytes(256, '\0');
  format0[6 + 0x41] = 3;
  const Bytes format6 = u16(6) + u16(16) + u16(0) + u16(0x30) + u16(3) + u16(9) + u16(8) + u16(7);
  const Bytes format12 = u16(12) + u16(0) + u32(40) + u32(0) + u32(2) + u32(0x41) + u32(0x42) +
                         u32(10) + u32(0x1f600) + u32(0x1f601) + u32(20);
  auto tables = minimalTrueType(1, 0, 4);
  tables["cmap"] = cmapTable({{1, 0, format0},
                              {3, 1, format4()},
                              {1, 1, format6},
                              {3, 10, format12},
                              {3, 2, format2SingleByte()},
                              {3, 5, u16(8) + u16(0)}});
  auto font = parse(sfnt(tables));
  ASSERT_TRUE(font);
  ASSERT_EQ(font->getCmapCount(), 6);
  const struct {
    int subtable, code, glyph;
  } cases[] = {
      {0, 0x41, 3},    {0, 0x42, 0},     {0, 256, 0},      {0, -1, 0},
      {1, 0x41, 36},   {1, 0x20, 3},     {1, 0x1f, 0},     {1, 0x7f, 0},     {1, 0x80, 45},
      {1, 0x81, 0},    {1, 0x82, 0},     {1, 0xffff, 0},
      {2, 0x2f, 0},    {2, 0x30, 9},     {2, 0x32, 7},     {2, 0x33, 0},
      {3, 0x41, 10},   {3, 0x42, 11},    {3, 0x43, 0},     {3, 0x1f601, 21}, {3, 0x1f602, 0},
      {4, 0x41, 7},    {4, 0x42, 0},     {4, 0x141, 0},
      {5, 0x41, 0},    {6, 0x41, 0},     {-1, 0x41, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(font->mapCodeToGID(c.subtable, c.code), c.glyph)
        << "subtable " << c.subtable << " code " << std::hex << c.code;

  // A subtable whose offset lies outside the cmap table is not kept.
  Bytes cmap = cmapTable({{3, 1, format4()}});
  cmap.replace(8, 4, u32(unsigned(cmap.size())));
  tables["cmap"] = cmap;
  font = parse(sfnt(tables));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->getCmapCount(), 0);
}

Bytes post2(const std::vector<unsigned>& indices, const std::vector<std::string>& strings) {
  Bytes t = u32(0x20000) + Bytes(28, '\0') + u16(unsigned(indices.size()));
  for (unsigned i : indices) t += u16(i);
  for (const auto& s : strings) t += char(s.size()) + s;
  return t;
}

TEST(FoFiTrueType, NamesGlyphsFromThePostTable) {
  auto tables = minimalTrueType(5, 1, 24);
  tables["post"] = post2({0, 36, 258, 259, 258}, {"alpha", "beta"});
  auto font = parse(sfnt(tables));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->glyphForName(".notdef"), 0);
  EXPECT_EQ(font->glyphForName("A"), 1);
  EXPECT_EQ(font->glyphForName("alpha"), 4);  // the last glyph with a name wins
  EXPECT_EQ(font->glyphForName("beta"), 3);
  EXPECT_EQ(font->glyphForName("gamma"), 0);

  // A custom string index past the strings names nothing.
  tables["post"] = post2({0, 300}, {"alpha"});
  font = parse(sfnt(tables));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->glyphForName("alpha"), 0);

  tables["post"] = u32(0x10000) + Bytes(28, '\0');
  font = parse(sfnt(tables));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->glyphForName("B"), 37);
  EXPECT_EQ(font->glyphForName("dcroat"), 257);

  tables["post"] = u32(0x28000) + Bytes(28, '\0') + Bytes{0, 36, char(0xff)};
  font = parse(sfnt(tables));
  ASSERT_TRUE(font);
  EXPECT_EQ(font->glyphForName("A"), 1);
  EXPECT_EQ(font->glyphForName("Ccaron"), 2);  // standard name 255
}

TEST(FoFiTrueType, PicksTheFaceOfACollectionOrResourceFork) {
  const Bytes one = sfnt(minimalTrueType(1, 0, 4));
  auto two = minimalTrueType(3, 0, 8);
  // Collection: header, two offsets, then the fonts; offsets are from the file start.
  const unsigned headerSize = 20;
  const Bytes second = sfnt(two, u32(0x10000), headerSize + unsigned(one.size()));
  const Bytes first = sfnt(minimalTrueType(1, 0, 4), u32(0x10000), headerSize);
  const Bytes ttc = Bytes("ttcf") + u32(0x10000) + u32(2) + u32(headerSize) +
                    u32(headerSize + unsigned(first.size())) + first + second;
  ASSERT_TRUE(parse(ttc, 0));
  EXPECT_EQ(parse(ttc, 0)->getGlyphCount(), 1);
  ASSERT_TRUE(parse(ttc, 1));
  EXPECT_EQ(parse(ttc, 1)->getGlyphCount(), 3);
  EXPECT_FALSE(parse(ttc, 2));
  EXPECT_FALSE(parse(ttc, -1));

  // Resource fork: data at 256 holding one length-prefixed sfnt, then a map with
  // one "sfnt" type of one font; table offsets count from the font's start.
  const Bytes font = sfnt(minimalTrueType(2, 0, 6));
  const unsigned dataOffset = 256, mapOffset = dataOffset + 4 + unsigned(font.size());
  Bytes fork = u32(dataOffset) + u32(mapOffset) + u32(4 + unsigned(font.size())) + u32(0);
  fork += Bytes(dataOffset - fork.size(), '\0') + u32(unsigned(font.size())) + font;
  Bytes map = Bytes(24, '\0') + u16(28) + u16(0);  // type list at map + 28
  map += u16(0) + Bytes("sfnt") + u16(0) + u16(10);  // one type, one font, refs at +10
  map += u16(128) + u16(0xffff) + u32(0) + u32(0);   // reference: data offset 0
  fork += map;
  auto dfont = parse(fork, 0, true);
  ASSERT_TRUE(dfont);
  EXPECT_EQ(dfont->getGlyphCount(), 2);
  EXPECT_FALSE(parse(fork, 1, true));

  kel_test::TempFolder folder("lectio-fonts");
  writeFile((folder / "face.dfont").string(), fork);
  std::unique_ptr<FoFiTrueType> loaded(FoFiTrueType::load((folder / "face.dfont").c_str(), 0));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->getGlyphCount(), 2);
  EXPECT_FALSE(FoFiTrueType::load((folder / "absent.ttf").c_str(), 0));
}

}  // namespace

// The TrueType parser and subsetter, judged by ots-sanitize and fontTools on Debian's fonts.
#include "fonts/FontFileTrueType.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "FontPaths.h"
#include "TestSupport.h"
#include "objects/Stream.h"

namespace {

using namespace FontTest;

using Scribo::CFontFileTrueType;
using ScriboTest::RunTool;
using ScriboTest::ScratchDir;

// The script is taken from the source tree, so the tests don't depend on the directory they are
// started from.
const std::string CHECKER = std::string(KEL_SOURCE_DIR) + "/scribo/fonts/tests/check_font.py";

// Runs WriteTTF into memory and returns the bytes written. A null subset asks for the whole font.
// The glyph numbers WriteTTF returns are dropped here, so the renumbering test calls WriteTTF
// itself.
std::string Program(const CFontFileTrueType& font, const Scribo::TFontSubset* subset) {
  Scribo::CMemoryStream stream;
  font.WriteTTF(&stream, subset);
  return ScriboTest::Contents(&stream);
}

// Gives back just the printed text, not the exit code. Callers therefore compare the full output,
// such as "OK\n", and a run that printed something else fails the comparison.
std::string Checker(const std::string& arguments) {
  return RunTool("/usr/bin/python3 " + CHECKER + " " + arguments).output;
}

// Gets the glyph ids from the script rather than from the parser under test, as decimal numbers
// separated by commas. The last item may carry the newline: "36,68\n" splits into "36" and "68\n",
// and stoi stops at the newline. An item that doesn't start with a number makes stoi throw. The
// text is put between single quotes on the command line, so it must not hold an apostrophe.
std::vector<uint16_t> GlyphsOf(const std::string& path, int face, const std::string& text) {
  std::string out = Checker("gids " + path + " " + std::to_string(face) + " '" + text + "'");
  std::vector<uint16_t> gids;
  std::stringstream list(out);
  for (std::string item; std::getline(list, item, ',');) gids.push_back(uint16_t(std::stoi(item)));
  return gids;
}

// Writes the list form that the script takes as an argument: {3, 0, 7} becomes "3,0,7", and an
// empty vector becomes an empty string.
std::string Join(const std::vector<uint16_t>& values) {
  std::string out;
  for (uint16_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
  return out;
}

// One font face and the text whose glyphs are kept. The face is the index within a collection, 0
// for a single font.
struct SubsetCase {
  const char* path;
  int face;
  const char* text;
};

class SubsetJudged : public ::testing::TestWithParam<SubsetCase> {};

// The subset request for the case's text: `first` codes, then one per character.
Scribo::TFontSubset SubsetFor(const CFontFileTrueType& font, const SubsetCase& c,
                              std::vector<uint16_t> first) {
  Scribo::TFontSubset subset;
  // The index in codeToGID is the code and the value is the glyph. With {0} as `first`, "Hello"
  // gets codes 1 to 5; with an empty `first`, 0 to 4. Repeats stay: both l's have their own code
  // for one glyph.
  subset.codeToGID = std::move(first);
  for (uint16_t gid : GlyphsOf(c.path, c.face, c.text)) subset.codeToGID.push_back(gid);
  // One flag per glyph of the source font, indexed by its old id. Just the glyphs that a code
  // names are set; the parts a composite draws are not added here, so finding them is left to the
  // writer.
  subset.usedGlyphs.assign(size_t(font.GetGlyphCount()), 0);
  for (uint16_t gid : subset.codeToGID) subset.usedGlyphs[gid] = 1;
  return subset;
}

// Nested composites (DejaVu's U+01C5 draws zcaron, itself z and caron), short horizontal
// metrics (DejaVu), CJK collections faces: all pass both judges with only the used glyphs.
TEST_P(SubsetJudged, PassesOtsAndKeepsExactlyTheUsedGlyphs) {
  const SubsetCase& c = GetParam();
  SKIP_WITHOUT_FONT(c.path);
  auto font = CFontFileTrueType::LoadFromFile(Wide(c.path), c.face);
  ASSERT_TRUE(font);
  Scribo::TFontSubset subset = SubsetFor(*font, c, {0});

  ScratchDir dir;
  const auto out = dir / "subset.ttf";
  ScriboTest::WriteFile(out, Program(*font, &subset));
  // A whole font written out unchanged could also satisfy ots-sanitize, so the size shows that
  // outlines were really dropped.
  EXPECT_LT(std::filesystem::file_size(out), std::filesystem::file_size(c.path) / 4);
  // ots-sanitize writes its own copy to the second path, which is not read again. The exit code is
  // the verdict on the file WriteTTF made.
  auto ots = RunTool("ots-sanitize " + out.string() + " " + (dir / "clean.ttf").string());
  EXPECT_EQ(ots.exitCode, 0) << ots.output;
  EXPECT_EQ(Checker("subset " + std::string(c.path) + " " + std::to_string(c.face) + " " +
                    out.string() + " " + Join(subset.codeToGID)),
            "OK\n");
}

// The same glyphs renumbered from 0: the program holds only their slots, and the numbers
// WriteTTF answers are the ones the glyphs got.
TEST_P(SubsetJudged, RenumberedPassesOtsAndKeepsTheUsedGlyphsUnderTheirNewNumbers) {
  const SubsetCase& c = GetParam();
  SKIP_WITHOUT_FONT(c.path);
  auto font = CFontFileTrueType::LoadFromFile(Wide(c.path), c.face);
  ASSERT_TRUE(font);
  Scribo::TFontSubset subset = SubsetFor(*font, c, {});
  // Must be set before WriteTTF. If all 6253 of DejaVu's slots stayed, four bytes each in hmtx and
  // at least two in loca would take over 37,000 bytes before any outline, nearly the whole limit
  // checked below.
  subset.renumber = true;

  ScratchDir dir;
  const auto out = dir / "subset.ttf";
  Scribo::CMemoryStream stream;
  const std::vector<uint16_t> numbers = font->WriteTTF(&stream, &subset);
  ScriboTest::WriteFile(out, ScriboTest::Contents(&stream));
  // The answer is indexed by old glyph id, with an entry for each source glyph. This has to stop
  // the test on a mismatch, because numbers[gid] is read below without a bounds check.
  ASSERT_EQ(numbers.size(), size_t(font->GetGlyphCount()));
  // A few hundred bytes per glyph, whatever the font's glyph count.
  EXPECT_LT(std::filesystem::file_size(out), 40000u);
  auto ots = RunTool("ots-sanitize " + out.string() + " " + (dir / "clean.ttf").string());
  EXPECT_EQ(ots.exitCode, 0) << ots.output;
  EXPECT_EQ(Checker("renumbered " + std::string(c.path) + " " + std::to_string(c.face) + " " +
                    out.string() + " " + Join(subset.codeToGID) + " " + Join(numbers)),
            "OK\n");
  // The subset's own character map sends each code to its glyph's new number.
  auto cmap = RunTool("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" +
                      out.string() + "'); m = f['cmap'].getcmap(3, 0).cmap; print(','.join("
                      "str(f.getGlyphID(m[i])) for i in range(len(m))))\"");
  // The command reads codes 0 to len - 1 in order, so a gap in the map breaks it. If codeToGID is
  // {43, 72, 79, 79} and those glyphs became 1, 2 and 3, both sides read "1,2,3,3".
  std::vector<uint16_t> expected;
  for (uint16_t gid : subset.codeToGID) expected.push_back(numbers[gid]);
  EXPECT_EQ(cmap.output, Join(expected) + "\n");
}

// Each case runs through both test bodies, which makes eight tests. The two WQY cases differ in
// face index, so parser and script must agree on which face is meant.
INSTANTIATE_TEST_SUITE_P(Fonts, SubsetJudged,
                         ::testing::Values(SubsetCase{DEJAVU, 0, "Hello \u01C5 Привет Ωμέγα"},
                                           SubsetCase{LIBERATION, 0, "\u01FA Latin über"},
                                           SubsetCase{WQY, 0, "中文字体测试"},
                                           SubsetCase{WQY, 1, "汉字 ABC"}));

TEST(FontFileTrueType, WholeFontIsCopiedOrRepairedAndJudged) {
  SKIP_WITHOUT_FONT(LIBERATION);
  SKIP_WITHOUT_FONT(DEJAVU);
  ScratchDir dir;
  // A clean font goes out byte for byte.
  auto liberation = CFontFileTrueType::LoadFromFile(Wide(LIBERATION), 0);
  ASSERT_TRUE(liberation);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both fonts into the log on a
  // failure.
  EXPECT_TRUE(Program(*liberation, nullptr) == ScriboTest::ReadFile(LIBERATION));
  // DejaVu has fewer long metrics than glyphs: one metric per glyph comes out.
  auto dejavu = CFontFileTrueType::LoadFromFile(Wide(DEJAVU), 0);
  ASSERT_TRUE(dejavu);
  const auto out = dir / "whole.ttf";
  ScriboTest::WriteFile(out, Program(*dejavu, nullptr));
  auto ots = RunTool("ots-sanitize " + out.string() + " " + (dir / "clean.ttf").string());
  EXPECT_EQ(ots.exitCode, 0) << ots.output;
  EXPECT_EQ(Checker("whole " + std::string(DEJAVU) + " 0 " + out.string()), "OK\n");
  auto metrics =
      RunTool("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" +
              out.string() + "'); print(f['hhea'].numberOfHMetrics, f['maxp'].numGlyphs)\"");
  // Equal numbers mean that no glyph relies on the last long metric being repeated. 6253 is the
  // glyph count of the installed DejaVu, so a release of the font with another count needs a new
  // number here.
  EXPECT_EQ(metrics.output, "6253 6253\n");
}

class MetricsJudged : public ::testing::TestWithParam<const char*> {};

// DejaVu's OS/2 is version 1, without a cap height: the default stays.
TEST_P(MetricsJudged, AgreeWithFontTools) {
  const char* path = GetParam();
  SKIP_WITHOUT_FONT(path);
  auto font = CFontFileTrueType::LoadFromFile(Wide(path), 0);
  ASSERT_TRUE(font);
  // The 800 stands in when OS/2 has no sCapHeight and has to equal the parser's own default.
  auto judged = RunTool(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" + std::string(path) +
      "'); h = f['head']; o = f['OS/2']; print(h.unitsPerEm, h.xMin, h.yMin, h.xMax, h.yMax, "
      "o.sTypoAscender, o.sTypoDescender, getattr(o, 'sCapHeight', 800), o.usWeightClass, "
      "o.fsType, f['maxp'].numGlyphs)\"");
  // Built in the same order and with the same spaces and final newline as Python's print, since
  // the two lines are compared as text. A field added to one side must be added at the same place
  // in the other.
  std::ostringstream ours;
  const int16_t* box = font->GetBBox();
  ours << font->GetUnitsPerEm() << ' ' << box[0] << ' ' << box[1] << ' ' << box[2] << ' ' << box[3]
       << ' ' << font->GetAscent() << ' ' << font->GetDescent() << ' ' << font->GetCapHeight()
       << ' ' << font->GetWeight() << ' ' << font->GetFsType() << ' ' << font->GetGlyphCount()
       << '\n';
  EXPECT_EQ(ours.str(), judged.output);
}

INSTANTIATE_TEST_SUITE_P(Fonts, MetricsJudged, ::testing::Values(DEJAVU, LIBERATION));

// CFF outlines are never rewritten: a single font passes through byte for byte (also when a
// subset is asked for), and a face of a collection comes out as a standalone OpenType font.
TEST(FontFileTrueType, CffOutlinesPassThroughAsOneFont) {
  const std::string seed = Seed("noto-cff-one-glyph.otf");
  auto single = CFontFileTrueType::LoadFromFile(Wide(seed), 0);
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->IsOpenTypeCFF());
  // Asks for all glyphs under two codes; the output must still equal the input file.
  Scribo::TFontSubset subset{{0, 1}, std::vector<uint8_t>(size_t(single->GetGlyphCount()), 1)};
  EXPECT_TRUE(Program(*single, &subset) == ScriboTest::ReadFile(seed));

  // The seed checks come first, so they run even where this collection is not installed.
  SKIP_WITHOUT_FONT(NOTO_CJK);
  auto face = CFontFileTrueType::LoadFromFile(Wide(NOTO_CJK), 2);
  ASSERT_TRUE(face);
  ScratchDir dir;
  const auto out = dir / "face.otf";
  ScriboTest::WriteFile(out, Program(*face, nullptr));
  auto ots = RunTool("ots-sanitize " + out.string() + " " + (dir / "clean.otf").string());
  EXPECT_EQ(ots.exitCode, 0) << ots.output;
  EXPECT_EQ(Checker("whole " + std::string(NOTO_CJK) + " 2 " + out.string()), "OK\n");
  // Compares the raw CFF table bytes, not parsed outlines. Faces of a collection can share tables,
  // so the full name, name ID 4, is compared as well to show that face 2 was the one written.
  auto same = RunTool(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; "
      "a = TTFont('" +
      std::string(NOTO_CJK) + "', fontNumber=2); b = TTFont('" + out.string() +
      "'); print(a.reader['CFF '] == b.reader['CFF '], "
      "a['name'].getDebugName(4) == b['name'].getDebugName(4))\"");
  EXPECT_EQ(same.output, "True True\n");
}

TEST(FontFileTrueType, FaceIndexPastTheCollectionUsesTheFirstFace) {
  const std::string seed = Seed("two-face-collection.ttc");
  auto first = CFontFileTrueType::LoadFromFile(Wide(seed), 0);
  auto second = CFontFileTrueType::LoadFromFile(Wide(seed), 1);
  auto past = CFontFileTrueType::LoadFromFile(Wide(seed), 7);
  ASSERT_TRUE(first && second && past);
  EXPECT_TRUE(Program(*past, nullptr) == Program(*first, nullptr));
  // Without this, a loader that ignored the index and returned the first face each time would pass
  // the check above.
  EXPECT_FALSE(Program(*second, nullptr) == Program(*first, nullptr));
  ScratchDir dir;
  const auto out = dir / "second.ttf";
  ScriboTest::WriteFile(out, Program(*second, nullptr));
  EXPECT_EQ(Checker("whole " + seed + " 1 " + out.string()), "OK\n");
}

TEST(FontFileTrueType, DamagedFilesAreRefused) {
  const std::string good = ScriboTest::ReadFile(Seed("dejavu-two-letters.ttf"));
  // The undamaged bytes must load first; otherwise the refusals below would prove nothing about
  // the damage.
  ASSERT_TRUE(CFontFileTrueType::LoadFromBytes({good.begin(), good.end()}, 0));
  // Overwrites the first occurrence of the tag, which is in the table directory ahead of the table
  // data. Both tags must be four characters so that no offset moves; the table is then simply not
  // found under its name.
  auto withTag = [&](const std::string& from, const std::string& to) {
    std::string bytes = good;
    bytes.replace(bytes.find(from), 4, to);
    return bytes;
  };
  const std::vector<std::string> damaged = {
      "",
      "\0\1\0",
      "ttcf\0\1\0\0\0\0\0",
      good.substr(0, good.size() / 2),  // tables reach past the end
      withTag("glyf", "glyX"),
      withTag("hmtx", "hmtY"),
      withTag("maxp", "maxQ"),
  };
  for (const std::string& bytes : damaged) {
    EXPECT_FALSE(CFontFileTrueType::LoadFromBytes({bytes.begin(), bytes.end()}, 0))
        << bytes.size() << " bytes";
  }
}

}  // namespace

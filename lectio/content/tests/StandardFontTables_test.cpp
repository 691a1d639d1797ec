/*
 * Checks the built-in metrics of the standard PDF fonts: glyph widths, the aliases that lead to a
 * standard name, and the substitute picked from descriptor flags. Width lookups by font name work
 * only between initStandardFontTables and freeStandardFontTables, so tests that need them run in a
 * fixture that makes both calls. The alias and substitute tests run without that set-up. Widths
 * are also compared with the URW metrics files installed on the system, which gives a reference
 * independent of the tables.
 */
#include "content/StandardFontTables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "content/tests/UrwAfm_p.h"

namespace {

class StandardFontTablesTest : public testing::Test {
 protected:
  void SetUp() override { initStandardFontTables(); }
  void TearDown() override { freeStandardFontTables(); }
};

// A plain TEST, because the first check needs the tables not yet built; it also relies on every
// earlier test having freed them. "Arial" stays null even when built, since this lookup takes
// standard names and does not resolve aliases.
TEST(StandardFontTables, WidthTablesExistOnlyWhileBuilt) {
  EXPECT_EQ(standardFontWidthTable("Helvetica"), nullptr);
  initStandardFontTables();
  EXPECT_NE(standardFontWidthTable("Helvetica"), nullptr);
  EXPECT_EQ(standardFontWidthTable("Arial"), nullptr);
  freeStandardFontTables();
  EXPECT_EQ(standardFontWidthTable("Helvetica"), nullptr);
}

TEST_F(StandardFontTablesTest, LooksUpGlyphWidths) {
  struct Case {
    const char* font;
    const char* glyph;
    bool found;
    unsigned short width;
  } cases[] = {
      {"Courier", "space", true, 600},       {"Symbol", "space", true, 250},
      {"Times-Roman", "a", true, 444},       {"Symbol", "a", false, 0},
      {"Helvetica", "no-such-glyph", false, 0}, {"Helvetica-Bold", "dbldaggerumlaut", true, 556},
      {"Helvetica", "dbldaggerumlaut", false, 0}, {"Helvetica", "Euro", true, 556},
      {"ZapfDingbats", "a1", true, 974},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.font << " " << c.glyph);
    // Starts at a value no case expects, so a miss passes only if getWidth itself writes 0.
    unsigned short width = 7;
    EXPECT_EQ(standardFontWidthTable(c.font)->getWidth(c.glyph, &width), c.found);
    EXPECT_EQ(width, c.width);
  }
}

// The URW base-35 fonts are metric-compatible with the standard fonts: every
// width we carry must equal theirs, and every glyph they encode must be ours.
TEST_F(StandardFontTablesTest, WidthsAgreeWithTheUrwMetricsFiles) {
  const std::map<std::string, std::string> urw = {
      {"Courier", "NimbusMonoPS-Regular"},   {"Courier-Bold", "NimbusMonoPS-Bold"},
      {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
      {"Courier-Oblique", "NimbusMonoPS-Italic"}, {"Helvetica", "NimbusSans-Regular"},
      {"Helvetica-Bold", "NimbusSans-Bold"}, {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
      {"Helvetica-Oblique", "NimbusSans-Italic"}, {"Symbol", "StandardSymbolsPS"},
      {"Times-Bold", "NimbusRoman-Bold"},   {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
      {"Times-Italic", "NimbusRoman-Italic"}, {"Times-Roman", "NimbusRoman-Regular"},
      {"ZapfDingbats", "D050000L"}};
  // Glyphs the URW fonts do not draw.
  const std::set<std::string> notInUrw = {"commaaccent", "dbldaggerumlaut"};
  for (const StandardFontMetrics& row : standardFontMetrics) {
    SCOPED_TRACE(row.name);
    const auto glyphs = readUrwAfm(urw.at(row.name));
    // Stops here when no metrics could be read; otherwise each glyph below would fail on its own.
    ASSERT_FALSE(glyphs.empty()) << "fonts-urw-base35 is missing: run scripts/install-deps";
    std::map<std::string, int> widths;
    for (const AfmGlyph& g : glyphs) widths[g.name] = g.width;
    const StandardFontWidths& table = *row.widths;
    std::set<std::string> names;
    for (int i = 0; i < table.size(); ++i) {
      const StandardFontWidthEntry& e = table.entry(i);
      // insert reports false for a name already seen, which catches duplicate entries in one
      // table.
      EXPECT_TRUE(names.insert(e.name).second) << "twice: " << e.name;
      auto it = widths.find(e.name);
      if (it == widths.end()) {
        // A glyph without a reference width is accepted only if listed above, so a misspelt name
        // still fails.
        EXPECT_TRUE(notInUrw.count(e.name)) << e.name;
        continue;
      }
      EXPECT_EQ(e.width, it->second) << e.name;
      // The same entry must also be reachable by name, not just by index.
      unsigned short found = 0;
      EXPECT_TRUE(table.getWidth(e.name, &found));
      EXPECT_EQ(found, e.width) << e.name;
    }
    // The reverse direction: glyphs with a negative code are unencoded in the AFM file and may be
    // absent from our table.
    for (const AfmGlyph& g : glyphs)
      if (g.code >= 0) {
        EXPECT_TRUE(names.count(g.name)) << "encoded but absent: " << g.name;
      }
    const bool latin = row.baseEncoding == standardEncodingNames;
    const int expectedSize = std::string(row.name) == "Helvetica-Bold" ? 316
                             : std::string(row.name) == "Symbol"       ? 190
                             : std::string(row.name) == "ZapfDingbats" ? 202
                                                                        : 315;
    EXPECT_EQ(table.size(), expectedSize);
    // The comparison with URW cannot notice a lost commaaccent, as those fonts lack it, so it is
    // asked for directly.
    if (latin) {
      EXPECT_TRUE(names.count("commaaccent"));
    }
  }
}

// Matches must be exact: "ArialBold" and "A" resemble real entries yet find nothing. The empty
// name and "Zzz" try the two ends of the search.
TEST(StandardFontTables, FindsAliasesByHalving) {
  const struct {
    const char* name;
    const char* standard;
  } cases[] = {
      {"Arial,BoldItalic", "Helvetica-BoldOblique"}, {"ArialBold", nullptr},
      {"Arial", "Helvetica"},                        {"ZapfDingbats", "ZapfDingbats"},
      {"TimesNewRomanPSMT,Italic", "Times-Italic"},  {"CourierNewPSMT", "Courier"},
      {"", nullptr},                                 {"Zzz", nullptr},
      {"A", nullptr},
  };
  for (const auto& c : cases) {
    const char* found = findStandardFontAlias(c.name);
    if (c.standard) {
      EXPECT_STREQ(found, c.standard) << c.name;
    } else {
      EXPECT_EQ(found, nullptr) << c.name;
    }
  }
}

// The cases show how flags combine: 0x40042 is 0x40000 (bold), 0x40 (slanted) and 2 (serif),
// giving Times-BoldItalic. With 3, the fixed-pitch bit 1 wins over serif and gives Courier.
TEST(StandardFontTables, ChoosesTheSubstituteFromDescriptorFlags) {
  const struct {
    int flags;
    const char* font;
  } cases[] = {
      {0x40042, "Times-BoldItalic"}, {0, "Helvetica"}, {3, "Courier"},
      {0x40001, "Courier-Bold"},     {0x40, "Helvetica-Oblique"}, {2, "Times-Roman"},
  };
  for (const auto& c : cases) {
    const int index = standardSubstituteIndex(c.flags);
    // One index serves both arrays, so their order must stay the same.
    EXPECT_STREQ(standardSubstituteNames[index], c.font) << c.flags;
    EXPECT_STREQ(standardSubstituteMetrics[index]->name, c.font) << c.flags;
  }
}

}  // namespace

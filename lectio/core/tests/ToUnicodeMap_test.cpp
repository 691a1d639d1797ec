/*
 * Checks how character codes become Unicode, with maps built from CMap text, a collection table, a
 * 256-entry array or a remap file. CMap entries are wrapped by bfBlock, parsed into a MapRef, in
 * several tests while reportedBy captures the messages, and read back through unicodeOf. The
 * parsers return null when they get nothing usable, so tests check the pointer before they look
 * codes up. Tests that read CMaps through usecmap must write the files and install the settings
 * before parsing.
 */
#include "core/ToUnicodeMap.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <kel_test/HeapInUse.h>

#include "core/GString.h"
#include "core/tests/SettingsTestSupport.h"
#include "core/CidToUnicodeTables.h"

namespace {

// Drops one reference instead of deleting, since a counted map may have other holders. unique_ptr
// doesn't call it for null, so a MapRef can also hold a failed parse.
struct MapDeleter {
  void operator()(ToUnicodeMap* map) const { map->decRefCount(); }
};
using MapRef = std::unique_ptr<ToUnicodeMap, MapDeleter>;

// mapToUnicode returns how many code points it wrote, at most 16 here, so an unmapped code gives
// an empty vector.
std::vector<unsigned> unicodeOf(const ToUnicodeMap* map, unsigned code) {
  unsigned out[16];
  const int n = map->mapToUnicode(code, out, 16);
  return std::vector<unsigned>(out, out + n);
}

// Puts the entries inside the usual PostScript frame, so the parser also has to get past operators
// that carry no mapping.
std::string bfBlock(const std::string& body) {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" + body +
         "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

using Units = std::vector<unsigned>;

TEST(ToUnicodeMap, MapsBfcharAndBfrangeEntries) {
  const struct {
    const char* body;
    // Code width given to parseCMap. A single code too wide for it is reported but kept, whereas a
    // range is reported and cut: at 8 bits, <F0> to <0105> stops at 0xff, which gets 0x41 + 0x0f =
    // 0x50.
    int bits;
    // Codes with the code points they must give; an empty list means no mapping. The surrogate
    // pair D835 DC00 joins into 0x1d400. In a range only the last code point counts up, so 66 69
    // is followed by 66 6a. Of nine code points in one entry the first eight are kept.
    std::vector<std::pair<unsigned, Units>> expected;
    // The exact text expected on standard error, empty when parsing must be silent. Entries after
    // a bad one still have to be read, as code 0x02 shows in the cases that report an illegal
    // entry.
    const char* printed;
  } cases[] = {
      {"2 beginbfchar <41> <0041> <42> <D835DC00> endbfchar", 8,
       {{0x41, {0x41}}, {0x42, {0x1d400}}, {0x43, {}}}, ""},
      {"1 beginbfrange <20> <22> <0061> endbfrange", 8,
       {{0x20, {0x61}}, {0x21, {0x62}}, {0x22, {0x63}}, {0x23, {}}}, ""},
      {"1 beginbfrange <30> <31> <00660069> endbfrange", 8,
       {{0x30, {0x66, 0x69}}, {0x31, {0x66, 0x6a}}}, ""},
      {"1 beginbfrange <0010> <0012> [<0041> <0042>] endbfrange", 16,
       {{0x10, {0x41}}, {0x11, {0x42}}, {0x12, {}}}, ""},
      {"1 beginbfrange <0010> <0011> [<0041> <0042> <0043> <0044>] endbfrange", 16,
       {{0x10, {0x41}}, {0x11, {0x42}}, {0x12, {}}, {0x13, {}}}, ""},
      {"1 beginbfchar <0100> <0041> endbfchar", 8, {{0x100, {0x41}}},
       "Syntax Warning: Invalid entry in bfchar block in ToUnicode CMap\n"},
      {"1 beginbfrange <F0> <0105> <0041> endbfrange", 8,
       {{0xf0, {0x41}}, {0xff, {0x50}}, {0x100, {}}},
       "Syntax Warning: Invalid entry in bfrange block in ToUnicode CMap\n"},
      {"1 beginbfchar <01> <000100020003000400050006000700080009> endbfchar", 8,
       {{0x01, {1, 2, 3, 4, 5, 6, 7, 8}}}, ""},
      {"2 beginbfchar <01> <00zz> <02> <0062> endbfchar", 8, {{0x01, {}}, {0x02, {0x62}}},
       "Syntax Warning: Illegal entry in ToUnicode CMap\n"},
      {"2 beginbfchar 01 <0041> <02> <0062> endbfchar", 8, {{0x01, {}}, {0x02, {0x62}}},
       "Syntax Warning: Illegal entry in bfchar block in ToUnicode CMap\n"},
      {"2 beginbfchar <02> <0062> <01> endbfchar", 8, {{0x01, {}}, {0x02, {0x62}}},
       "Syntax Warning: Illegal entry in bfchar block in ToUnicode CMap\n"},
      {"1 begincidrange <0000> <0002> 65 endcidrange", 16, {{0, {65}}, {2, {67}}},
       "Syntax Warning: Invalid 'begincidrange' operator in ToUnicode CMap\n"},
      {"1 begincidchar <05> 66 endcidchar", 8, {{5, {66}}},
       "Syntax Warning: Invalid 'begincidchar' operator in ToUnicode CMap\n"},
      // Codes beyond the table's bound are dropped, without walking them all.
      {"1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange", 32, {{0, {0x41}}, {0xffffff, {0x41 + 0xffffff}}}, ""},
      {"1 begincidrange <00000010> <FFFFFFFF> 1 endcidrange", 32, {{0x10, {1}}}, "Syntax Warning: Invalid 'begincidrange' operator in ToUnicode CMap\n"},
      // Range entries walk the whole table twice at most: a third full-width entry (a few
      // bytes that cost seconds each) is reported and dropped.
      {"3 beginbfrange <00000000> <FFFFFFFF> <0041> <00000000> <FFFFFFFF> <0042>"
       " <00000000> <00000000> <0043> endbfrange",
       32, {{0, {0x42}}, {0xffffff, {0x42 + 0xffffff}}},
       "Syntax Warning: Too many range codes in ToUnicode CMap\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    GString text(bfBlock(c.body).c_str());
    MapRef map;
    EXPECT_EQ(reportedBy([&] { map.reset(ToUnicodeMap::parseCMap(&text, c.bits)); }), c.printed);
    ASSERT_NE(map, nullptr);
    for (const auto& e : c.expected) EXPECT_EQ(unicodeOf(map.get(), e.first), e.second) << e.first;
  }
}

TEST(ToUnicodeMap, RepeatedSeveralCodePointEntriesKeepOneEntryPerCode) {
  // Each entry of several code points used to be appended, however often its code came
  // again, and every lookup searched them all: 40 copies of a 65,536-code range kept
  // about 100 MB.
  std::string body;
  for (int i = 0; i < 40; ++i) body += "1 beginbfrange <0000> <FFFF> <00410042> endbfrange\n";
  // This later entry for code 5 must lose to the range, which gives 0x41 and 0x42 + 5 = 0x47.
  // Entries of a single code point go the other way: in the test above, the second full-width
  // range replaces the first.
  body += "1 beginbfchar <0005> <00430044> endbfchar";
  GString text(bfBlock(body).c_str());
  // Measured after text is built, so that the size of the input doesn't count as memory held by
  // the map.
  const size_t before = kel_test::HeapInUse();
  MapRef map(ToUnicodeMap::parseCMap(&text, 16));
  const size_t kept = kel_test::HeapInUse() - before;
  ASSERT_NE(map, nullptr);
  // 16 MiB leaves 256 bytes for each of the 65,536 codes, far below what keeping all 40 copies
  // took.
  EXPECT_LT(kept, size_t{16} << 20) << "bytes held for 65,536 codes";
  EXPECT_EQ(unicodeOf(map.get(), 0x0000), (Units{0x41, 0x42}));
  EXPECT_EQ(unicodeOf(map.get(), 0x1234), (Units{0x41, 0x42 + 0x1234}));
  // The first entry given for a code holds.
  EXPECT_EQ(unicodeOf(map.get(), 0x0005), (Units{0x41, 0x47}));
  unsigned two[2];
  // With room for one, only the first of the two code points is written, and the result counts
  // what was written, not what the code has.
  EXPECT_EQ(map->mapToUnicode(0xFFFF, two, 1), 1);
  EXPECT_EQ(two[0], 0x41u);
  // A correction replaces the entry, longer or shorter.
  const unsigned three[] = {0x66, 0x66, 0x69};
  map->setMapping(0x0005, three, 3);
  EXPECT_EQ(unicodeOf(map.get(), 0x0005), (Units{0x66, 0x66, 0x69}));
  map->setMapping(0x0005, three + 1, 2);
  EXPECT_EQ(unicodeOf(map.get(), 0x0005), (Units{0x66, 0x69}));
  // Code 6 still holds the pair from the range; giving it a longer entry must not disturb its
  // neighbour, code 5.
  map->setMapping(0x0006, three, 3);
  EXPECT_EQ(unicodeOf(map.get(), 0x0006), (Units{0x66, 0x66, 0x69}));
  EXPECT_EQ(unicodeOf(map.get(), 0x0005), (Units{0x66, 0x69}));
}

TEST(ToUnicodeMap, TextWithoutEntriesGivesNoMap) {
  // Empty blocks, and a bfchar without its begin operator, count as no entries. The result is then
  // null rather than an empty map, so callers have to test for it.
  for (const char* text : {"", "begincmap endcmap", "1 beginbfchar endbfchar", "<41> <42> bfchar"}) {
    GString cmap(text);
    EXPECT_EQ(ToUnicodeMap::parseCMap(&cmap, 16), nullptr) << text;
  }
}

TEST(ToUnicodeMap, IdentityEightBitAndCorrections) {
  MapRef identity(ToUnicodeMap::makeIdentity());
  EXPECT_EQ(unicodeOf(identity.get(), 0x1234), Units{0x1234});
  unsigned table[256] = {};
  table[0x41] = 0x391;
  MapRef eightBit(ToUnicodeMap::make8Bit(table));
  EXPECT_EQ(unicodeOf(eightBit.get(), 0x41), Units{0x391});
  EXPECT_EQ(unicodeOf(eightBit.get(), 0x100), Units{});
  const unsigned ligature[] = {0x66, 0x66, 0x69};
  eightBit->setMapping(0x41, ligature, 3);
  EXPECT_EQ(unicodeOf(eightBit.get(), 0x41), (Units{0x66, 0x66, 0x69}));
  // Going back from three code points to one must leave nothing of the longer entry behind.
  eightBit->setMapping(0x41, ligature + 2, 1);
  EXPECT_EQ(unicodeOf(eightBit.get(), 0x41), Units{0x69});
  eightBit->setMapping(0x300, ligature, 1);  // beyond the table: ignored
  EXPECT_EQ(unicodeOf(eightBit.get(), 0x300), Units{});
}

// Adobe's CID-to-UCS2 CMap read as a ToUnicode CMap agrees with the collection
// table the build generated from the same file with another reader.
TEST(ToUnicodeMap, ReadsAdobeJapan1Ucs2LikeTheCollectionTable) {
  std::ifstream in(std::string(ghostscriptCMapFolder) + "/Adobe-Japan1-UCS2");
  ASSERT_TRUE(in) << "ghostscript's CMap folder is missing: run scripts/install-deps";
  std::stringstream text;
  text << in.rdbuf();
  GString cmap(text.str().c_str());
  MapRef map(ToUnicodeMap::parseCMap(&cmap, 16));
  ASSERT_NE(map, nullptr);
  GString collection("Adobe-Japan1");
  MapRef table(ToUnicodeMap::fromCollection(&collection));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getLength(), 23060u);
  EXPECT_EQ(unicodeOf(table.get(), 1), Units{0x20});
  EXPECT_EQ(unicodeOf(map.get(), 1), Units{0x20});
  int compared = 0;
  for (unsigned cid = 1; cid < table->getLength(); ++cid) {
    const Units expected = unicodeOf(table.get(), cid);
    // The comparison runs one way: a CID without an entry in the table is passed over, even if the
    // file maps it.
    if (expected.empty()) continue;
    // Stops at the first difference, which keeps a wrong table from printing thousands of
    // failures.
    ASSERT_EQ(unicodeOf(map.get(), cid), expected) << "CID " << cid;
    ++compared;
  }
  // Guards against a loop that passes because it skipped nearly everything: of 23,060 CIDs, more
  // than 20,000 must really have been compared.
  EXPECT_GT(compared, 20000);
  GString other("Adobe-CNS1");
  // A collection the build has no table for gives null.
  EXPECT_EQ(ToUnicodeMap::fromCollection(&other), nullptr);
}

TEST(ToUnicodeMap, ReadsUnicodeToUnicodeFiles) {
  ScratchHome home;
  // A bad line doesn't discard the file: good lines and good values before the bad one still
  // count, and a code left without a usable value stands for itself.
  const struct {
    const char* text;
    std::vector<std::pair<unsigned, Units>> expected;
    int badLines;  // how many "Bad line" reports
  } cases[] = {
      {"0041 0061\n", {{0x41, {0x61}}}, 0},
      {"0041 zz\n", {{0x41, {0x41}}}, 2},
      {"0041 0061 zz 0062\n", {{0x41, {0x61}}}, 1},
      {"0041 0066 0069\n0042 0062\n", {{0x41, {0x66, 0x69}}, {0x42, {0x62}}}, 0},
      {"zz 0061\n\n", {{0x41, {0x41}}}, 2},
      // Codes beyond Unicode would grow the table to gigabytes: reported and skipped.
      {"7FFFFFFF 0061\n0041 0061\n", {{0x41, {0x61}}, {0x7fffffff, {}}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    GString file(home.write("remap", c.text).c_str());
    MapRef map;
    const std::string printed = reportedBy([&] { map.reset(ToUnicodeMap::parseRemapFile(&file)); });
    ASSERT_NE(map, nullptr);
    // Counts messages, not lines, because one line can be reported twice, as "0041 zz" is.
    int reports = 0;
    for (size_t pos = printed.find("Bad line ("); pos != std::string::npos;
         pos = printed.find("Bad line (", pos + 1))
      ++reports;
    EXPECT_EQ(reports, c.badLines) << printed;
    for (const auto& e : c.expected) {
      // An identity map stands for every code mapped to itself, so the code is taken directly
      // instead of being looked up.
      const Units mapped = map->isIdentity() ? Units{e.first} : unicodeOf(map.get(), e.first);
      EXPECT_EQ(mapped, e.second) << std::hex << e.first;
    }
  }
  // Unlike a file with bad lines, one that can't be opened gives no map.
  GString missing(home.path("missing").c_str());
  EXPECT_EQ(reportedBy([&] { EXPECT_EQ(ToUnicodeMap::parseRemapFile(&missing), nullptr); }),
            "Syntax Error: Couldn't open unicodeToUnicode file '" + home.path("missing") + "'\n");
}

// usecmap reads another ToUnicode CMap from the settings' folders into the same
// map; a chain that comes back to itself stops.
TEST(ToUnicodeMap, FollowsUsecmapAndStopsLoops) {
  ScratchHome home;
  home.write("cmaps/Base", bfBlock("1 beginbfchar <41> <0061> endbfchar"));
  // Loop names itself before its own entry, so each level of reading descends again before it
  // reaches code 0x42.
  home.write("cmaps/Loop", bfBlock("/Loop usecmap 1 beginbfchar <42> <0062> endbfchar"));
  const std::string rc = home.write("rc", "toUnicodeDir " + home.path("cmaps") + "\n");
  // Not used by name again, but it must live to the end of the test: its destructor sets
  // globalSettings to null, and usecmap finds toUnicodeDir through those settings.
  InstalledSettings settings(rc.c_str());
  // Has no entries of its own, so a mapping for 0x41 can only have come from Base.
  GString useBase(bfBlock("/Base usecmap").c_str());
  MapRef map(ToUnicodeMap::parseCMap(&useBase, 8));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(unicodeOf(map.get(), 0x41), Units{0x61});
  GString useLoop(bfBlock("/Loop usecmap").c_str());
  const std::string printed = reportedBy([&] { map.reset(ToUnicodeMap::parseCMap(&useLoop, 8)); });
  ASSERT_NE(map, nullptr);
  // Stopping the descent is reported but isn't fatal: the entry after usecmap is still read.
  EXPECT_EQ(unicodeOf(map.get(), 0x42), Units{0x62});
  EXPECT_NE(printed.find("Too deep usecmap nesting in ToUnicode CMap 'Loop'"), std::string::npos);
  // With the named file not found and no entries of its own, the text ends up as null, like any
  // CMap without entries.
  GString useMissing(bfBlock("/Nowhere usecmap").c_str());
  EXPECT_EQ(reportedBy([&] { EXPECT_EQ(ToUnicodeMap::parseCMap(&useMissing, 8), nullptr); }),
            "Syntax Error: Couldn't find ToUnicode CMap file for 'Nowhere'\n");
}

TEST(ToUnicodeMap, RecentListKeepsFourNamedMaps) {
  RecentToUnicodeMaps recent(4);
  std::vector<ToUnicodeMap*> made;
  for (const char* name : {"Adobe-GB1", "Adobe-Korea1", "Adobe-Japan1"}) {
    GString collection(name);
    made.push_back(ToUnicodeMap::fromCollection(&collection));
    recent.add(made.back());
  }
  GString japan("Adobe-Japan1"), gb("Adobe-GB1"), none("Adobe-CNS1");
  // A hit comes with a reference of its own, which the caller has to drop, and makes the map the
  // most recently used. The order is now GB1, Japan1, Korea1.
  ToUnicodeMap* found = recent.get(&gb);
  EXPECT_EQ(found, made[0]);
  if (found) found->decRefCount();
  EXPECT_EQ(recent.get(&none), nullptr);
  MapRef identity(ToUnicodeMap::makeIdentity());
  // The list doesn't merge repeats: the first add fills the fourth place, and the second takes
  // another and drops the last map. Without the lookup of GB1 above, GB1 would have been that one.
  recent.add(identity.get());
  recent.add(identity.get());  // pushes out the least recently used: Korea1
  GString korea("Adobe-Korea1");
  EXPECT_EQ(recent.get(&korea), nullptr);
  found = recent.get(&japan);
  EXPECT_EQ(found, made[2]);
  if (found) found->decRefCount();
  // These are the references fromCollection handed out. Holding them until here keeps the pointers
  // in made valid for the comparisons, whatever the list has dropped.
  for (ToUnicodeMap* map : made) map->decRefCount();
}

}  // namespace

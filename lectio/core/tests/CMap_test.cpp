/*
 * Turns short CMap texts, predefined CMaps and names taken from a document into CMap objects, then
 * compares the CID, code and byte count that a lookup gives back. A CMap comes either straight
 * from a memory stream through CMap::parseStream or by name through the installed settings, which
 * search folders and keep a cache. Both ways hand over a counted reference, which CMapRef gives
 * back. Reports are caught as text, so a test can show both what was refused and what still works
 * afterwards.
 */
#include "core/CMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/GString.h"
#include "core/MemStream.h"
#include "core/Memory.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/tests/SettingsTestSupport.h"

namespace {

// The settings' cache can hold the same object, so a holder drops its one reference and must not
// delete the object.
struct CMapDeleter {
  void operator()(CMap* cmap) const { cmap->decRefCount(); }
};
using CMapRef = std::unique_ptr<CMap, CMapDeleter>;

// In the cases below cid is 0 where the CMap has no entry, and used, the number of bytes taken, is
// at least 1 even then.
struct Lookup {
  unsigned cid;
  unsigned code;
  int used;
  bool operator==(const Lookup& o) const { return cid == o.cid && code == o.code && used == o.used; }
};
// gtest prints a failed comparison through this operator. std::hex stays set on a stream, so
// std::dec must follow the code or later numbers would come out in hex.
std::ostream& operator<<(std::ostream& out, const Lookup& l) {
  return out << "cid " << l.cid << " code 0x" << std::hex << l.code << std::dec << " used " << l.used;
}

// The length comes from the string, so a zero byte counts as input. A literal that holds one must
// be built with its length, because conversion from a plain literal stops at the first zero.
Lookup lookUp(const CMap* cmap, const std::string& bytes) {
  Lookup l{0, 0, 0};
  l.cid = cmap->getCID(bytes.data(), static_cast<int>(bytes.size()), &l.code, &l.used);
  return l;
}

// An embedded CMap stream, with an optional UseCMap name.
CMap* streamCMap(const std::string& text, const char* useCMap = nullptr) {
  PdfObject dict;
  dict.initDict(static_cast<XRefTable*>(nullptr));
  if (useCMap) {
    PdfObject name;
    dict.getDict()->add(copyCString("UseCMap"), name.initName(copyCString(useCMap)));
  }
  // The stream, its dictionary and the collection name end with this call, while callers go on
  // using the CMap returned.
  MemStream stream(text.data(), 0, static_cast<unsigned>(text.size()), &dict);
  GString collection("Adobe-Japan1");
  return CMap::parseStream(&collection, &stream);
}

class CMapTest : public testing::Test {
 protected:
  CMapRef named(const char* name) {
    GString collection("Adobe-Japan1"), cmapName(name);
    return CMapRef(settings_->getCMap(&collection, &cmapName));
  }
  // Must stay ahead of settings_: members are built in this order, and the configuration text is
  // written into home_. Its two cMapDir lines give one collection two folders, ghostscript's and
  // the test's own.
  ScratchHome home_;
  InstalledSettings settings_{
      home_.write("rc", std::string("cMapDir Adobe-Japan1 ") + ghostscriptCMapFolder + "\n" +
                            "cMapDir Adobe-Japan1 " + home_.path("cmaps") + "\n")
          .c_str()};
};

TEST_F(CMapTest, IdentityCMapsTakeTwoBytes) {
  GString collection("Adobe-GB1"), name("Identity-V");
  CMapRef identityV(settings_->getCMap(&collection, &name));
  ASSERT_NE(identityV, nullptr);
  EXPECT_EQ(identityV->getWMode(), 1);
  name.clear()->append("Identity-H");
  CMapRef identityH(settings_->getCMap(&collection, &name));
  ASSERT_NE(identityH, nullptr);
  EXPECT_EQ(identityH->getWMode(), 0);
  // Of three bytes the first two are taken: 0x12 * 256 + 0x34 = 0x1234. A lone byte is too short
  // for a code and gives CID 0, but it still counts as used.
  EXPECT_EQ(lookUp(identityH.get(), "\x12\x34\x56"), (Lookup{0x1234, 0x1234, 2}));
  EXPECT_EQ(lookUp(identityH.get(), "\x12"), (Lookup{0, 0x12, 1}));
  name.clear()->append("Nowhere-H");
  EXPECT_EQ(reportedBy([&] { EXPECT_EQ(settings_->getCMap(&collection, &name), nullptr); }),
            "Syntax Error: Couldn't find 'Nowhere-H' CMap file for 'Adobe-GB1' collection\n");
}

// Shift-JIS codes through 90ms-RKSJ-H and the same characters in UTF-16 through
// UniJIS-UTF16-H reach the same CIDs: two of Adobe's files, one answer.
TEST_F(CMapTest, GhostscriptCMapsMapCodesAsTheFilesSay) {
  CMapRef sjis = named("90ms-RKSJ-H");
  CMapRef utf16 = named("UniJIS-UTF16-H");
  CMapRef vertical = named("90ms-RKSJ-V");
  ASSERT_TRUE(sjis && utf16 && vertical) << "ghostscript's CMap folder is missing: run scripts/install-deps";
  const struct {
    const char* shiftJis;
    const char* utf16be;
  } characters[] = {{"\x82\xa0", "\x30\x42"}, {"\x8a\xbf", "\x6f\x22"}, {"\x8e\x9a", "\x5b\x57"},
                    {"\x83\x4a", "\x30\xab"}, {"\x88\x9f", "\x4e\x9c"}};
  for (const auto& c : characters) {
    const Lookup a = lookUp(sjis.get(), c.shiftJis), b = lookUp(utf16.get(), c.utf16be);
    EXPECT_EQ(a.used, 2);
    EXPECT_EQ(b.used, 2);
    // Two failed lookups would agree on CID 0, so the equality below proves something only
    // together with this check.
    EXPECT_NE(a.cid, 0u);
    EXPECT_EQ(a.cid, b.cid) << a << " / " << b;
    EXPECT_EQ(lookUp(vertical.get(), c.shiftJis).cid, a.cid);
  }
  EXPECT_EQ(lookUp(sjis.get(), "\x82\xa0"), (Lookup{843, 0x82a0, 2}));
  EXPECT_EQ(lookUp(sjis.get(), "\x81"), (Lookup{0, 0x81, 1}));
  // 0x41 is a full code by itself, so the lead byte 0x82 behind it is left for the next lookup.
  EXPECT_EQ(lookUp(sjis.get(), std::string("\x41\x82", 2)).used, 1);
  // The surrogate pair D840 DC0B stands for U+2000B, but the code reported is the four raw bytes,
  // not the decoded character.
  EXPECT_EQ(lookUp(utf16.get(), "\xd8\x40\xdc\x0b"), (Lookup{13839, 0xd840dc0b, 4}));
  EXPECT_EQ(sjis->getWMode(), 0);
  EXPECT_EQ(vertical->getWMode(), 1);
}

TEST(CMap, ReadsCidEntriesIntoTheTree) {
  // In a range the CID grows with the code: 0x8150 lies 16 past 0x8140, so it gets 633 + 16 = 649,
  // and 0x817F, one past the end, gets 0. The count carries over the low byte, so 0x2100 follows
  // 0x20FF with CID 3. A range may end at 0xFFFFFFFF, where one more step would wrap a 32-bit
  // counter to 0.
  const struct {
    const char* text;
    // A bad entry costs itself alone: <123> has an odd number of digits and is reported, yet <41>
    // after it is stored. Ends of different lengths and a range that runs backwards store nothing
    // and print nothing. Where 0x81 already leads to two-byte codes, the one-byte range 80 to 82
    // cannot take that place, but 0x80 and 0x82 are set and 0x8140 keeps its 5.
    std::vector<std::pair<std::string, Lookup>> expected;
    const char* printed;
  } cases[] = {
      {"1 begincidrange <8140> <817E> 633 endcidrange",
       {{"\x81\x50", {649, 0x8150, 2}}, {"\x81\x7f", {0, 0x817f, 2}}}, ""},
      {"1 begincidrange <20FE> <2102> 1 endcidrange",
       {{"\x20\xfe", {1, 0x20fe, 2}}, {"\x20\xff", {2, 0x20ff, 2}}, {std::string("\x21\x00", 2), {3, 0x2100, 2}},
        {"\x21\x02", {5, 0x2102, 2}}, {"\x21\x03", {0, 0x2103, 2}}, {"\x20\xfd", {0, 0x20fd, 2}}},
       ""},
      {"2 begincidchar <123> 5 <41> 7 endcidchar", {{"\x41", {7, 0x41, 1}}},
       "Syntax Error: Illegal entry in cidchar block in CMap\n"},
      {"1 begincidrange <41> <0042> 5 endcidrange", {{"\x41", {0, 0x41, 1}}}, ""},
      {"1 begincidrange <8140> <8140> 5 endcidrange 1 begincidrange <80> <82> 1 endcidrange",
       {{"\x80", {1, 0x80, 1}}, {"\x82", {3, 0x82, 1}}, {"\x81\x40", {5, 0x8140, 2}}},
       "Syntax Error: Invalid CID (0 [1 bytes]) in CMap\n"},
      {"1 begincidrange <FFFFFF00> <FFFFFFFF> 1 endcidrange",
       {{"\xff\xff\xff\xff", {256, 0xffffffff, 4}}, {std::string("\xff\xff\xff\x00", 4), {1, 0xffffff00, 4}}}, ""},
      {"1 begincidrange <50> <40> 1 endcidrange", {{"\x45", {0, 0x45, 1}}}, ""},
      // A range that would need gigabytes of tree fails with its block's message.
      {"1 begincidrange <00000000> <FFFFFFFF> 0 endcidrange 1 begincidchar <41> 9 endcidchar",
       {{"\x41", {9, 0x41, 1}}}, "Syntax Error: Illegal entry in cidrange block in CMap\n"},
      {"/WMode 1 def", {{"\x41", {0, 0x41, 1}}}, ""},
      // Entries write twice a full tree's cells at most: a third wide range, a few bytes
      // costing millions of writes, fails with its block's message.
      {"3 begincidrange <000000> <3EFFFF> 1 <000000> <3EFFFF> 2 <000000> <3EFFFF> 3 endcidrange",
       {{std::string("\0\0\0", 3), {2, 0, 3}}, {"\x3e\xff\xff", {2 + 0x3effff, 0x3effff, 3}}},
       "Syntax Error: Illegal entry in cidrange block in CMap\n"},
  };
  // In the last case each range covers 0x3F0000 = 4,128,768 codes. The second overwrites the
  // first, so code 0 gives 2, and the third is refused without harming those values.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CMapRef cmap;
    EXPECT_EQ(reportedBy([&] { cmap.reset(streamCMap(c.text)); }), c.printed);
    ASSERT_NE(cmap, nullptr);
    for (const auto& e : c.expected) EXPECT_EQ(lookUp(cmap.get(), e.first), e.second);
  }
  CMapRef vertical(streamCMap("/WMode 1 def"));
  EXPECT_EQ(vertical->getWMode(), 1);
}

// The built-in Identity-H (no CMap folder) passes on its flag through UseCMap,
// but the stream's own empty tree answers every first byte.
TEST(CMap, StreamWithUseCMapIdentityKeepsItsOwnTree) {
  ScratchHome home;
  // streamCMap passes no settings along, so the UseCMap name is resolved through the ones
  // installed here.
  InstalledSettings settings;
  CMapRef cmap(streamCMap("", "Identity-H"));
  ASSERT_NE(cmap, nullptr);
  EXPECT_TRUE(cmap->isIdentity());
  // Identity-H itself would take both bytes and answer 0x1234, so isIdentity() does not tell what
  // a lookup gives.
  EXPECT_EQ(lookUp(cmap.get(), "\x12\x34"), (Lookup{0, 0x12, 1}));
}

TEST_F(CMapTest, StreamUsesAPredefinedCMap) {
  CMapRef based(streamCMap("1 begincidchar <8141> 2 endcidchar", "90ms-RKSJ-H"));
  EXPECT_EQ(lookUp(based.get(), "\x82\xa0").cid, 843u);
  EXPECT_EQ(lookUp(based.get(), "\x81\x41").cid, 2u);
}

// A CMap name comes from the document: one that climbs out of the CMap folders, or names
// a path of its own, opens nothing there (a device such as /dev/zero would never end).
TEST_F(CMapTest, NamesThatLeaveTheFoldersOpenNothing) {
  const std::string outside = home_.write("outside", "1 begincidchar <41> 7 endcidchar");
  // This file and the one above exist and hold valid entries, so a null result means that the name
  // was refused. A separator is enough for that, even where the path stays within the folder.
  home_.write("cmaps/sub/Inside", "1 begincidchar <41> 8 endcidchar");
  for (const std::string& name : {std::string("../outside"), std::string("sub/../../outside"), outside,
                                  std::string("..\\outside"), std::string("sub/Inside"), std::string(".."),
                                  std::string("/dev/zero")}) {
    SCOPED_TRACE(name);
    CMapRef cmap;
    reportedBy([&] { cmap = named(name.c_str()); });
    EXPECT_EQ(cmap, nullptr);
  }
}

TEST_F(CMapTest, UsecmapLoopsStop) {
  home_.write("cmaps/LoopA", "/LoopB usecmap 1 begincidchar <41> 1 endcidchar");
  home_.write("cmaps/LoopB", "/LoopA usecmap 1 begincidchar <42> 2 endcidchar");
  CMapRef cmap;
  const std::string printed = reportedBy([&] { cmap = named("LoopA"); });
  ASSERT_NE(cmap, nullptr);
  // The text stops after 'Loop, so either of the two names may be the one reported. The repeated
  // usecmap is skipped, and the entries of both files still arrive.
  EXPECT_NE(printed.find("Syntax Error: Loop in usecmap at CMap 'Loop"), std::string::npos) << printed;
  EXPECT_EQ(lookUp(cmap.get(), "\x41").cid, 1u);
  EXPECT_EQ(lookUp(cmap.get(), "\x42").cid, 2u);
}

// Four CMaps stay cached; a fifth pushes out the least recently used, whose
// holder keeps its own object.
TEST_F(CMapTest, CacheKeepsTheFourMostRecent) {
  for (const char* name : {"C1", "C2", "C3", "C4", "C5"})
    home_.write(std::string("cmaps/") + name, "1 begincidchar <41> 7 endcidchar");
  CMapRef first = named("C1");
  EXPECT_EQ(named("C1").get(), first.get());
  // These references are dropped at once, so from here on nothing but the cache keeps the four
  // CMaps; C5 is the one that pushes C1 out.
  for (const char* name : {"C2", "C3", "C4", "C5"}) named(name);
  CMapRef again = named("C1");
  ASSERT_NE(again, nullptr);
  // Comparing addresses works because first is still held: its memory cannot be reused for the
  // CMap that was read again.
  EXPECT_NE(again.get(), first.get());
  EXPECT_EQ(lookUp(first.get(), "\x41").cid, 7u);
  EXPECT_EQ(named("C5").get(), named("C5").get());
}

// Readers on two threads share the settings' cache: each asks for more CMaps than it holds
// (so entries leave it while the other thread may be taking them), one of them through
// usecmap, and every CMap answers as its file says.
TEST_F(CMapTest, TwoThreadsShareTheCache) {
  for (int i = 1; i <= 6; ++i)
    home_.write("cmaps/T" + std::to_string(i), "1 begincidchar <41> " + std::to_string(i) +
                                                   " endcidchar");
  home_.write("cmaps/U", "/T3 usecmap 1 begincidchar <42> 9 endcidchar");
  // Seven names are asked for in turn from a cache of four, so entries keep leaving and coming
  // back. In U, "A" (0x41) comes from T3 and "B" (0x42) from its own entry.
  auto work = [this](int* wrong) {
    for (int round = 0; round < 1000; ++round) {
      for (int i = 1; i <= 6; ++i) {
        CMapRef cmap = named(("T" + std::to_string(i)).c_str());
        if (!cmap || lookUp(cmap.get(), "A").cid != static_cast<unsigned>(i)) ++*wrong;
      }
      CMapRef used = named("U");
      if (!used || lookUp(used.get(), "A").cid != 3 || lookUp(used.get(), "B").cid != 9) ++*wrong;
    }
  };
  // Each thread counts in its own element, so the counters need no lock; they are read after
  // join().
  int wrong[2] = {0, 0};
  std::thread other(work, &wrong[1]);
  work(&wrong[0]);
  other.join();
  EXPECT_EQ(wrong[0] + wrong[1], 0);
}

TEST(CMap, EncodingOfAnotherKindIsRefused) {
  GString collection("Adobe-Japan1");
  PdfObject number;
  // An integer is neither a CMap name nor a stream, so parse has nothing to read and returns null
  // with a report.
  number.initInt(3);
  EXPECT_EQ(reportedBy([&] { EXPECT_EQ(CMap::parse(&collection, &number), nullptr); }),
            "Syntax Error: Invalid Encoding in Type 0 font\n");
}

}  // namespace

/*
 * Checks the tables that turn a CID back into a Unicode character, first by their sizes and
 * opening entries, then against the CMap files installed with ghostscript. Those files map the
 * other way, so cidOf looks up the CID of a character and the table must lead from that CID back
 * to the same character.
 */
#include "core/CidToUnicodeTables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

const std::string cmapFolder = "/var/lib/ghostscript/CMap/";

// The CID that a Unicode-to-CID CMap (cidchar and cidrange lines of 2-byte codes)
// gives a BMP character; -1 when absent.
int cidOf(const std::string& cmapName, unsigned character) {
  // If the file cannot be opened, the first getline fails and the result is -1, the same as for an
  // absent character.
  std::ifstream in(cmapFolder + cmapName);
  std::string line;
  while (std::getline(in, line)) {
    unsigned low = 0, high = 0;
    int cid = 0;
    char close = 0;
    if (std::sscanf(line.c_str(), "<%4x> <%4x> %d", &low, &high, &cid) == 3 && line.size() > 12 &&
        line[5] == '>' && line[7] == '<') {
      // With a line "<0020> <007e> 1", the character 0x41 gets 1 + (0x41 - 0x20) = 34. The fixed
      // positions of the brackets admit codes of exactly four digits.
      if (character >= low && character <= high) return cid + static_cast<int>(character - low);
    } else if (std::sscanf(line.c_str(), "<%4x%c %d", &low, &close, &cid) == 3 && close == '>' &&
               line[5] == '>' && low == character) {
      return cid;
    }
  }
  return -1;
}

TEST(CidToUnicodeTables, KnowsTheThreeCollectionsWithTheirSizes) {
  const struct {
    const char* name;
    int count;
  } cases[] = {{"Adobe-GB1", 30284}, {"Adobe-Korea1", 18352}, {"Adobe-Japan1", 23060}};
  for (const auto& c : cases) {
    const unsigned* table = nullptr;
    int count = 0;
    ASSERT_TRUE(FindCidToUnicodeTable(c.name, &table, &count)) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(table[0], 0u) << c.name;
    EXPECT_EQ(table[1], 0x20u) << c.name;
  }
  for (const char* unknown : {"Adobe-KR", "Adobe-CNS1", "adobe-japan1", "Adobe-Japan1-6", ""}) {
    // Both outputs start with values that no failure should leave, which proves that a refused
    // name resets them. The pointer is compared but never followed.
    const unsigned* table = reinterpret_cast<const unsigned*>(1);
    int count = 7;
    EXPECT_FALSE(FindCidToUnicodeTable(unknown, &table, &count)) << unknown;
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(count, 0);
  }
}

// Adobe's Unicode-to-CID CMaps are a second, independent source: the CID they
// give a character maps back to that character.
TEST(CidToUnicodeTables, AgreesWithTheUnicodeToCidCMaps) {
  const struct {
    const char* collection;
    const char* cmap;
    unsigned character;
  } cases[] = {
      {"Adobe-Japan1", "UniJIS-UTF16-H", 0x41},   {"Adobe-Japan1", "UniJIS-UTF16-H", 0x3042},
      {"Adobe-Japan1", "UniJIS-UTF16-H", 0x4e00}, {"Adobe-Japan1", "UniJIS-UTF16-H", 0x6f22},
      {"Adobe-GB1", "UniGB-UTF16-H", 0x4e2d},     {"Adobe-GB1", "UniGB-UTF16-H", 0x4e00},
      {"Adobe-Korea1", "UniKS-UTF16-H", 0xac00},  {"Adobe-Korea1", "UniKS-UTF16-H", 0x4e00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.collection << " U+" << std::hex << c.character);
    const int cid = cidOf(c.cmap, c.character);
    // Stops at -1 and at CID 0, so the table is not indexed with a negative number and the first
    // entry does not pass for a match.
    ASSERT_GT(cid, 0) << "ghostscript's CMap folder is missing: run scripts/install-deps";
    const unsigned* table = nullptr;
    int count = 0;
    ASSERT_TRUE(FindCidToUnicodeTable(c.collection, &table, &count));
    ASSERT_LT(cid, count);
    EXPECT_EQ(table[cid], c.character);
  }
}

}  // namespace

#include "core/GlyphNameMap.h"

#include <kel_test/HeapInUse.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GlyphNameMap, FindsEveryNameAcrossRehashes) {
  GlyphNameMap map;
  for (int i = 1; i <= 500; ++i) map.add(("g" + std::to_string(i)).c_str(), i);
  for (int i = 1; i <= 500; ++i) EXPECT_EQ(map.lookup(("g" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(map.lookup("absent"), 0);
  EXPECT_GT(map.slotCount(), 1000);
}

TEST(GlyphNameMap, AddingAnExistingNameReplacesItsCode) {
  GlyphNameMap map;
  map.add("A", 0x41);
  map.add("A", 0x61);
  EXPECT_EQ(map.lookup("A"), 0x61);
}

// The names of the program's tables are kept where they are: after a reserve, adding them
// allocates nothing, and the table does not grow.
TEST(GlyphNameMap, TableNamesAreKeptWithoutCopiesInTheRoomReserved) {
  std::vector<std::string> names;
  for (int i = 1; i <= 3000; ++i) names.push_back("n" + std::to_string(i));
  GlyphNameMap map;
  map.reserve(int(names.size()));
  const int slots = map.slotCount();
  EXPECT_GT(slots, 2 * int(names.size()));
  const size_t before = kel_test::HeapInUse();
  for (size_t i = 0; i < names.size(); ++i) map.addStatic(names[i].c_str(), int(i) + 1);
  EXPECT_EQ(kel_test::HeapInUse(), before);
  EXPECT_EQ(map.slotCount(), slots);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(map.lookup(names[i].c_str()), int(i) + 1);
  // A copied name of the same spelling changes the code only.
  map.add("n5", 99);
  EXPECT_EQ(map.lookup("n5"), 99);
  EXPECT_EQ(map.lookup("n6"), 6);
}

}  // namespace

#include "core/GlyphNameMap.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace

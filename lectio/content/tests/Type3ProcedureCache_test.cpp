#include "content/Type3ProcedureCache.h"

#include <gtest/gtest.h>

#include <string>

#include "core/MemStream.h"

namespace {

std::shared_ptr<const std::string> load(Type3ProcedureCache* cache, int num,
                                        const std::string& bytes) {
  PdfObject noDict;
  noDict.initNull();
  MemStream stream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &noDict);
  return cache->Load(num, 0, &stream);
}

TEST(Type3ProcedureCache, KeepsTheBytesOfEachProcedureByItsObject) {
  Type3ProcedureCache cache;
  const std::string first = "500 0 0 0 1000 1000 d1 0 0 1000 1000 re f", second(5000, 'x');
  EXPECT_EQ(first, *load(&cache, 6, first));
  EXPECT_EQ(second, *load(&cache, 7, second));
  ASSERT_TRUE(cache.Find(6, 0));
  EXPECT_EQ(first, *cache.Find(6, 0));
  EXPECT_EQ(second, *cache.Find(7, 0));
  EXPECT_FALSE(cache.Find(6, 1));
  EXPECT_FALSE(cache.Find(8, 0));
}

// A procedure past the bound of one is refused and remembered; the cache as a whole stops
// at its own bound, and what it gave stays valid.
TEST(Type3ProcedureCache, KeepsNothingPastItsBounds) {
  Type3ProcedureCache cache;
  EXPECT_FALSE(load(&cache, 1, std::string(Type3ProcedureCache::kMostBytesEach + 1, 'a')));
  EXPECT_TRUE(cache.Refused(1, 0));
  EXPECT_FALSE(cache.Find(1, 0));
  const std::string whole(Type3ProcedureCache::kMostBytesEach, 'b');
  const size_t fit = Type3ProcedureCache::kMostBytes / whole.size();
  std::shared_ptr<const std::string> firstKept;
  for (size_t i = 0; i < fit; ++i) {
    auto kept = load(&cache, int(10 + i), whole);
    ASSERT_TRUE(kept) << i;
    if (!firstKept) firstKept = kept;
  }
  EXPECT_FALSE(load(&cache, 9, "q Q"));
  EXPECT_TRUE(cache.Refused(9, 0));
  EXPECT_EQ(whole, *firstKept);
}

}  // namespace

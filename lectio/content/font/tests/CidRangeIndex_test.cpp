/*
 * Checks that CidRangeIndex returns the position, in the list it was built from, of the first
 * range holding a CID, or -1 when none does. Fixed cases cover the edges, and random ones are
 * compared with firstHolding(), a plain scan that serves as the reference.
 */
#include "content/font/CidRangeIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Ranges = std::vector<std::pair<unsigned, unsigned>>;

int firstHolding(const Ranges& ranges, unsigned cid) {
  for (size_t i = 0; i < ranges.size(); ++i)
    if (ranges[i].first <= cid && cid <= ranges[i].second) return int(i);
  return -1;
}

TEST(CidRangeIndexTest, FindsTheEarliestRangeHoldingACid) {
  const struct {
    const char* name;
    Ranges ranges;
    std::vector<std::pair<unsigned, int>> lookups;  // cid, expected range
  } cases[] = {
      {"none", {}, {{0, -1}, {0xffffffffu, -1}}},
      {"earlier wins inside a later one",
       {{10, 20}, {0, 100}},
       {{9, 1}, {10, 0}, {20, 0}, {21, 1}, {101, -1}}},
      {"later one nested inside", {{0, 100}, {10, 20}}, {{15, 0}, {100, 0}}},
      {"first above last holds nothing", {{20, 10}, {5, 30}}, {{15, 1}}},
      {"the top CID", {{0xfffffff0u, 0xffffffffu}, {0, 0xffffffffu}}, {{0xffffffffu, 0}, {0, 1}}},
      {"touching pieces of one range merge", {{0, 5}, {3, 3}, {0, 9}}, {{3, 0}, {6, 2}, {10, -1}}},
  };
  // In the second case CID 9 lies only in 0..100 and gives 1, while 10 lies in both ranges and
  // gives 0, the earlier.
  for (const auto& c : cases) {
    CidRangeIndex index;
    index.build(c.ranges);
    for (const auto& [cid, expected] : c.lookups)
      EXPECT_EQ(index.find(cid), expected) << c.name << " " << cid;
  }
}

// Random overlapping ranges against a plain scan in order.
TEST(CidRangeIndexTest, AgreesWithAScanInOrder) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    Ranges ranges;
    const int n = int(random() % 40);
    for (int i = 0; i < n; ++i)
      ranges.emplace_back(unsigned(random() % 120), unsigned(random() % 120));
    CidRangeIndex index;
    index.build(ranges);
    // Range ends stay below 120, so CIDs 120 to 129 must always miss.
    for (unsigned cid = 0; cid < 130; ++cid)
      ASSERT_EQ(index.find(cid), firstHolding(ranges, cid)) << "round " << round << " cid " << cid;
  }
}

}  // namespace

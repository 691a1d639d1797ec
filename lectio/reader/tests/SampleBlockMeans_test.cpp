#include "reader/SampleBlockMeans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Lectio::SampleBlockMeans;

std::vector<int> row(const SampleBlockMeans& means) {
  const int n = means.OutWidth() * 2;
  return std::vector<int>(means.Row(), means.Row() + n);
}

// Blocks of 2 x 2 samples of two components, rounded to the nearest; the last column and
// the last row average the samples there are.
TEST(SampleBlockMeans, AveragesEachBlockAndTheEdgesOverWhatTheyHold) {
  SampleBlockMeans means(5, 2, 2);
  EXPECT_EQ(means.OutWidth(), 3);
  const uint8_t first[] = {0, 10, 255, 20, 4, 30, 6, 40, 100, 200};
  const uint8_t second[] = {1, 10, 255, 21, 8, 30, 8, 41, 50, 100};
  const uint8_t third[] = {9, 1, 7, 2, 3, 3, 5, 4, 11, 13};
  EXPECT_FALSE(means.Add(first));
  ASSERT_TRUE(means.Add(second));
  // (0 + 255 + 1 + 255) / 4 = 127.75; (10 + 20 + 10 + 21) / 4 = 15.25; ...
  EXPECT_EQ(row(means), (std::vector<int>{128, 15, 7, 35, 75, 150}));
  EXPECT_FALSE(means.Add(third));
  ASSERT_TRUE(means.Finish());
  EXPECT_EQ(row(means), (std::vector<int>{8, 2, 4, 4, 11, 13}));
  EXPECT_FALSE(means.Finish());
}

}  // namespace

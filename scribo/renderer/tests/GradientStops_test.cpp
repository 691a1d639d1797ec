// Gradient stops as the renderer stores them: in 0..1, sorted, ends made where missing.
#include "renderer/GradientStops_p.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using ScriboRenderer::NormaliseGradientStops;
using ScriboRenderer::TGradientStop;

namespace {

// An opaque grey: the same value in the red, green and blue bytes, 0xFF in the top one. Values
// must be 0 to 255, as a larger one spills into the next byte. Grey(100) is 0xFF646464.
long Grey(int value) {
  return long(value) | long(value) << 8 | long(value) << 16 | 0xFFl << 24;
}

// Red sits in the low byte, blue in the third, alpha in the top one.
constexpr long kRed = 0xFF0000FF, kBlue = 0xFFFF0000, kGreen = 0xFF00FF00;

}  // namespace

TEST(GradientStops, AreBroughtIntoZeroToOne) {
  struct Row {
    const char* name;
    // As long as positions: the call passes one count, taken from colors, for both arrays.
    std::vector<long> colors;
    std::vector<double> positions;
    // Made ends continue the slope of the nearest stops: grey 100 at 0.25 and 200 at 0.75 change
    // by 200 per unit, giving 50 at 0 and 250 at 1. For red and blue the slope leaves 0..255, so
    // clamping returns the pure colour.
    std::vector<TGradientStop> expected;
  } rows[] = {
      {"one stop", {kRed}, {0.4}, {{0, kRed}, {1, kRed}}},
      {"inner stops: the ends extrapolated and clamped",
       {kRed, kBlue},
       {0.2, 0.5},
       {{0, kRed}, {0.2, kRed}, {0.5, kBlue}, {1, kBlue}}},
      {"extrapolated grey", {Grey(100), Grey(200)}, {0.25, 0.75}, {{0, Grey(50)}, {0.25, Grey(100)}, {0.75, Grey(200)}, {1, Grey(250)}}},
      {"stops near the ends snap", {kRed, kBlue}, {0.0005, 0.9995}, {{0, kRed}, {1, kBlue}}},
      {"stops just outside snap",
       {kRed, kGreen, kBlue},
       {-0.0005, 0.5, 1.0005},
       {{0, kRed}, {0.5, kGreen}, {1, kBlue}}},
      {"two stops at one place", {kRed, kBlue}, {0.3, 0.3}, {{0, kRed}, {0.3, kRed}, {0.3, kBlue}, {1, kBlue}}},
      {"unsorted", {kBlue, kRed}, {1, 0}, {{0, kRed}, {1, kBlue}}},
      {"far outside: interpolated across",
       {Grey(0), Grey(200)},
       {-1, 3},
       {{0, Grey(50)}, {1, Grey(100)}}},
      {"all below zero: the last colour", {kRed, kBlue}, {-2, -1}, {{0, kBlue}, {1, kBlue}}},
      {"no stops", {}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto got = NormaliseGradientStops(row.colors.data(), row.positions.data(),
                                            long(row.colors.size()));
    // Asserted, since the loop below indexes both lists by the size of got.
    ASSERT_EQ(got.size(), row.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].position, row.expected[i].position) << i;
      EXPECT_EQ(got[i].color, row.expected[i].color) << i;
    }
  }
  // With null arrays the count of 3 must not lead to a read.
  EXPECT_TRUE(NormaliseGradientStops(nullptr, nullptr, 3).empty());
}

// Positions that are no numbers (NaN) name no place: such stops are left out, and whatever
// else a caller hands over ends as finite, sorted stops in 0..1 (a stitching function's
// bounds must rise, or viewers refuse the shading).
TEST(GradientStops, PositionsThatAreNoNumbersAreLeftOut) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Both arrays are temporaries gone after this statement, so the result has to hold its own
  // stops.
  const auto kept = NormaliseGradientStops(std::vector<long>{kRed, kGreen, kBlue}.data(),
                                           std::vector<double>{0.5, nan, 0.8}.data(), 3);
  // Two stops survive and ends are made at 0 and 1, so the drawn ones are at indexes 1 and 2.
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[1].position, 0.5);
  EXPECT_EQ(kept[2].position, 0.8);
  // Green goes with its NaN position; blue still belongs to 0.8.
  EXPECT_EQ(kept[2].color, kBlue);
  EXPECT_TRUE(NormaliseGradientStops(std::vector<long>{kRed}.data(),
                                     std::vector<double>{nan}.data(), 1).empty());
  const std::vector<std::vector<double>> odd = {
      {0.76, nan, 0.88, 0.1}, {nan, nan, 0.3, 0.2}, {inf, 0.5, -inf, nan},
      {std::numeric_limits<double>::max(), 0.2, nan, 0.9}};
  for (const auto& positions : odd) {
    const auto got = NormaliseGradientStops(std::vector<long>{kRed, kGreen, kBlue, kRed}.data(),
                                            positions.data(), 4);
    for (size_t i = 0; i < got.size(); ++i) {
      // A NaN fails both comparisons, so this also catches one produced by arithmetic on the
      // infinities.
      EXPECT_TRUE(got[i].position >= 0 && got[i].position <= 1) << i << " " << got[i].position;
      // Equal neighbours pass, as two stops may share a place.
      if (i > 0) EXPECT_LE(got[i - 1].position, got[i].position) << i;
    }
  }
}

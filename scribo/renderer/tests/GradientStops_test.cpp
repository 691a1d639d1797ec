// Gradient stops as the renderer stores them: in 0..1, sorted, ends made where missing.
#include "renderer/GradientStops_p.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using ScriboRenderer::NormaliseGradientStops;
using ScriboRenderer::TGradientStop;

namespace {

long Grey(int value) {
  return long(value) | long(value) << 8 | long(value) << 16 | 0xFFl << 24;
}

constexpr long kRed = 0xFF0000FF, kBlue = 0xFFFF0000, kGreen = 0xFF00FF00;

}  // namespace

TEST(GradientStops, AreBroughtIntoZeroToOne) {
  struct Row {
    const char* name;
    std::vector<long> colors;
    std::vector<double> positions;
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
    ASSERT_EQ(got.size(), row.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_DOUBLE_EQ(got[i].position, row.expected[i].position) << i;
      EXPECT_EQ(got[i].color, row.expected[i].color) << i;
    }
  }
  EXPECT_TRUE(NormaliseGradientStops(nullptr, nullptr, 3).empty());
}

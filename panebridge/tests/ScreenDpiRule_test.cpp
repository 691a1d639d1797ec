/*
 * Runs DpiOfScreen over a table of reported densities and pixel sizes, and compares the
 * whole-number dpi it answers for each axis.
 */
#include "ScreenDpiRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Row {
  const char* label;
  ScreenMetrics screen;
  unsigned int x, y;
};

TEST(ScreenDpiRule, SmallScreensCountAs96AndLargeHighDensityOnesAs192) {
  // Converting NaN or -5 straight to unsigned int is undefined in C++, so the last row pins 0 for
  // both.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Fractions are dropped, not rounded: 92.8 gives 92. One pixel past 1600x900 in either direction
  // already ends the 96 rule.
  const Row rows[] = {
      {"full hd at its physical dpi", {92.3, 92.8, 1920, 1080}, 92, 92},
      {"1600x900 is small", {92.3, 92.8, 1600, 900}, 96, 96},
      {"1601 wide is not", {92.3, 92.8, 1601, 900}, 92, 92},
      {"901 high is not", {92.3, 92.8, 1600, 901}, 92, 92},
      {"4k in the band", {163, 163, 3840, 2160}, 192, 192},
      {"band edges", {151.9, 179.9, 3840, 2160}, 192, 192},
      {"x above the band", {180, 163, 3840, 2160}, 180, 163},
      {"y below the band", {163, 150.9, 3840, 2160}, 163, 150},
      {"too narrow for the band", {163, 163, 2560, 1440}, 163, 163},
      {"too low for the band", {163, 163, 3840, 2159}, 163, 163},
      {"broken report", {nan, -5, 1920, 1080}, 0, 0},
  };
  for (const Row& row : rows) {
    // Names the row in a failure; EXPECT_EQ lets the remaining rows still run.
    SCOPED_TRACE(row.label);
    ScreenDpi dpi = DpiOfScreen(row.screen);
    EXPECT_EQ(dpi.x, row.x);
    EXPECT_EQ(dpi.y, row.y);
  }
}

}  // namespace

#include "pictor/PagePicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using NSPictor::kMaxPagePicturePixels;
using NSPictor::PagePictureSize;

TEST(PagePicture, SizesFollowTheResolutionAndStayWithinTheBound) {
  struct Row {
    double width, height, unitsPerInch, dpi;
    int expectWidth, expectHeight;  // -1: only the bound and the shape are checked
  } rows[] = {
      {400, 266, 96, 96, 400, 266},
      {400, 266, 96, 192, 800, 532},
      {595.2, 841.68, 72, 150, 1240, 1754},
      {120, 80, 150, 150, 120, 80},
      {1, 1, 96, 1, 1, 1},               // under one pixel still draws one
      {32767, 32767, 1, 1, -1, -1},      // a DjVu page's largest size
      {1e6, 10, 1, 1, 32767, 1},         // a side beyond what cairo draws into
      {1e9, 1e9, 72, 600, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    const auto size = PagePictureSize(row.width, row.height, row.unitsPerInch, row.dpi);
    ASSERT_GT(size.width, 0);
    ASSERT_GT(size.height, 0);
    EXPECT_LE(uint64_t(size.width) * uint64_t(size.height), kMaxPagePicturePixels);
    EXPECT_LE(size.width, NSPictor::kMaxPagePictureSide);
    EXPECT_LE(size.height, NSPictor::kMaxPagePictureSide);
    if (row.expectWidth >= 0) {
      EXPECT_EQ(size.width, row.expectWidth);
      EXPECT_EQ(size.height, row.expectHeight);
    } else {
      EXPECT_NEAR(double(size.width) / size.height, row.width / row.height, 0.01);
    }
  }
}

TEST(PagePicture, SizesThatAreNotPositiveAndFiniteGiveNoPicture) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {0.0, -5.0, nan, inf}) {
    for (int slot = 0; slot < 4; ++slot) {
      double args[4] = {100, 100, 96, 96};
      args[slot] = bad;
      const auto size = PagePictureSize(args[0], args[1], args[2], args[3]);
      EXPECT_EQ(size.width, 0) << slot << ' ' << bad;
      EXPECT_EQ(size.height, 0) << slot << ' ' << bad;
    }
  }
}

}  // namespace

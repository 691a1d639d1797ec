#include "pictor/PagePicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "pictor/BgraFrame.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/PictorRenderer.h"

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
      {20, 32767, 1, 1, 20, 32766},      // as tall as a cairo surface, which it paints wrongly
      {1e6, 10, 1, 1, 32766, 1},         // a side beyond what cairo draws into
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

// A page as tall as a cairo surface may be, drawn as printing draws it: a frame of the
// picture's size, the picture stretched over it. cairo paints pictures on a surface of
// 32,767 rows not at all; the picture's bound keeps the frame below that.
TEST(PagePicture, APictureAtTheTallestSideIsDrawnWhole) {
  const auto size = PagePictureSize(20, 32767, 1, 1);
  ASSERT_GT(size.height, 0);
  // The picture: red above, blue below (blue-green-red-alpha samples).
  const int rows = 2;
  auto* picture = new uint8_t[size_t(4) * size.width * rows];
  for (int i = 0; i < size.width * rows; ++i) {
    const bool below = i >= size.width;
    const uint8_t sample[4] = {uint8_t(below ? 255 : 0), 0, uint8_t(below ? 0 : 255), 255};
    std::memcpy(picture + 4 * i, sample, 4);
  }
  const size_t bytes = size_t(4) * size.width * size.height;
  auto* pixels = new uint8_t[bytes];
  std::memset(pixels, 0xFF, bytes);  // white paper
  CBgraFrame frame;
  frame.AttachPixels(pixels, size.width, size.height);
  const NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> renderer(NSPictor::Create());
  renderer->put_Width(size.width * 25.4 / 96);
  renderer->put_Height(size.height * 25.4 / 96);
  ASSERT_TRUE(renderer->CreateFromBgraFrame(&frame));
  NSPictor::DrawPagePicture(renderer.get(), picture, size.width, rows);
  renderer->Finish();
  auto at = [&](int row) {
    const uint8_t* p = pixels + (size_t(row) * size.width + 10) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  for (int row : {0, 100, size.height / 2 - 2}) EXPECT_EQ(at(row), 0xFF0000u) << row;
  for (int row : {size.height / 2 + 2, size.height - 100, size.height - 1})
    EXPECT_EQ(at(row), 0x0000FFu) << row;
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

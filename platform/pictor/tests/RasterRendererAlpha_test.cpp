// A picture drawn through alpha samples of another grid: each grid's sample edges fall where
// DrawImage puts them alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "pictor/Image.h"
#include "pictor/PictorRenderer.h"

#include "RasterCanvas.h"

namespace {

struct Case {
  int width, height;          // the colours' samples
  int alphaWidth, alphaHeight;  // the alpha's samples
  double place[4];            // x, y, w, h in millimetres (pixels)
};

std::vector<uint8_t> Random(size_t count, std::mt19937* random) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) b = uint8_t((*random)());
  return bytes;
}

// Straight blue-green-red-alpha samples of `bgr` (three bytes a sample, or one colour for
// all when it holds three) with alpha `alpha` (one byte a sample, or 255 when empty).
std::vector<uint8_t> Picture(int width, int height, const std::vector<uint8_t>& bgr,
                             const std::vector<uint8_t>& alpha) {
  std::vector<uint8_t> out(size_t(width) * height * 4);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    std::memcpy(&out[i * 4], &bgr[bgr.size() == 3 ? 0 : i * 3], 3);
    out[i * 4 + 3] = alpha.empty() ? 255 : alpha[i];
  }
  return out;
}

std::vector<uint8_t> DrawnAlone(const Case& c, int width, int height,
                                const std::vector<uint8_t>& samples) {
  pictor_test::Canvas canvas(200);
  auto* copy = new uint8_t[samples.size()];
  std::memcpy(copy, samples.data(), samples.size());
  Aggplus::CImage image;
  image.Create(copy, uint32_t(width), uint32_t(height), width * 4);
  EXPECT_EQ(canvas.r->DrawImage(&image, c.place[0], c.place[1], c.place[2], c.place[3]), 0);
  return canvas.Pixels();
}

std::vector<uint8_t> DrawnThrough(const Case& c, const std::vector<uint8_t>& colours,
                                  const std::vector<uint8_t>& alpha) {
  pictor_test::Canvas canvas(200);
  std::vector<uint8_t> samples = Picture(c.width, c.height, colours, {});
  Aggplus::CImage image;
  image.Create(samples.data(), uint32_t(c.width), uint32_t(c.height), c.width * 4, true);
  NSPictor::CoverageSamples coverage;
  coverage.samples = alpha.data(), coverage.width = c.alphaWidth, coverage.height = c.alphaHeight;
  EXPECT_EQ(canvas.r->DrawImageThroughAlpha(&image, coverage, c.place[0], c.place[1], c.place[2],
                                            c.place[3]),
            0);
  return canvas.Pixels();
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

}  // namespace

// Grids with no common multiple near the pixels drawn, enlarged, reduced, at fractions of
// a pixel and mirrored. One colour through the alpha draws as a picture of that colour on
// the alpha's grid; colours through full alpha draw as the colours alone.
TEST(RasterRendererAlpha, EachGridKeepsTheEdgesItHasAlone) {
  const Case cases[] = {
      {5, 131, 11, 133, {10.3, 20.55, 180.2, 160.4}},
      {21, 23, 43, 29, {3.5, 7.25, 150.3, 170.6}},
      {300, 200, 97, 61, {10.3, 20.7, 170.1, 110.2}},
      {7, 9, 13, 5, {10.4, 190.3, 170.2, -150.1}},
      {640, 3, 5, 480, {0.4, 100.1, 199, 60.3}},
  };
  std::mt19937 random(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " through "
                                    << c.alphaWidth << " x " << c.alphaHeight);
    const std::vector<uint8_t> alpha = Random(size_t(c.alphaWidth) * c.alphaHeight, &random);
    const std::vector<uint8_t> colours = Random(size_t(c.width) * c.height * 3, &random);
    const std::vector<uint8_t> one = {40, 200, 90};
    EXPECT_LE(LargestDifference(DrawnThrough(c, one, alpha),
                                DrawnAlone(c, c.alphaWidth, c.alphaHeight,
                                           Picture(c.alphaWidth, c.alphaHeight, one, alpha))),
              1);
    const std::vector<uint8_t> opaque(alpha.size(), 255);
    EXPECT_LE(LargestDifference(DrawnThrough(c, colours, opaque),
                                DrawnAlone(c, c.width, c.height,
                                           Picture(c.width, c.height, colours, {}))),
              1);
  }
}

TEST(RasterRendererAlpha, AlphaWithoutSamplesIsRefused) {
  pictor_test::Canvas canvas(50);
  std::vector<uint8_t> samples(4 * 4, 255);
  Aggplus::CImage image;
  image.Create(samples.data(), 2, 2, 8, true);
  const uint8_t bytes[4] = {};
  NSPictor::CoverageSamples none, empty, present;
  empty.samples = bytes;
  present.samples = bytes, present.width = 2, present.height = 2;
  EXPECT_EQ(canvas.r->DrawImageThroughAlpha(&image, none, 0, 0, 10, 10), 1);
  EXPECT_EQ(canvas.r->DrawImageThroughAlpha(&image, empty, 0, 0, 10, 10), 1);
  EXPECT_EQ(canvas.r->DrawImageThroughAlpha(&image, present, 0, 0, 0, 10), 1);
  EXPECT_EQ(canvas.r->DrawImageThroughAlpha(&image, present, 0, 0, 10, 10), 0);
}

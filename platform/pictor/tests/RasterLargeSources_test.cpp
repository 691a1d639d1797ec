// Pictures and coverage longer than cairo reads a source: drawn reduced, each device pixel
// shows the mean of the samples under it; drawn enlarged, the sample under its centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pictor/BgraFrame.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "pictor/PictorRenderer.h"

#include <kel_test/TempFolder.h>

#include "RasterCanvas.h"

namespace {

constexpr int kFrame = 100;  // pixels a side, over as many millimetres

using pictor_test::Canvas;

// Sample i of n along a ramp from black to white.
int Ramp(int64_t i, int64_t n) {
  return int(i * 255 / (n - 1));
}

// The ramp's mean over samples [from, to).
double RampMean(int64_t from, int64_t to, int64_t n) {
  double sum = 0;
  for (int64_t i = from; i < to; ++i) sum += Ramp(i, n);
  return sum / double(to - from);
}

struct Case {
  const char* name;
  int width, height;  // samples; the ramp runs along the longer side
  double place[4];    // x, y, w, h in millimetres (pixels)
  bool coverage;      // drawn as black through coverage of the ramp
};

// An opaque grey picture (or coverage) whose grey rises along its longer side.
std::vector<uint8_t> RampSamples(const Case& c) {
  const bool down = c.height > c.width;
  const int64_t n = down ? c.height : c.width;
  const int channels = c.coverage ? 1 : 4;
  std::vector<uint8_t> samples(size_t(c.width) * c.height * channels);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      uint8_t* p = samples.data() + (size_t(y) * c.width + x) * channels;
      const uint8_t v = uint8_t(Ramp(down ? y : x, n));
      std::memset(p, v, size_t(channels));
      if (!c.coverage) p[3] = 255;
    }
  return samples;
}

// The grey each pixel along the ramp's side should show: the mean of the samples its area
// covers (the ramp at the sample under its centre where a sample spans pixels). Coverage of
// black over white shows the ramp turned over.
double Expected(const Case& c, int pixel) {
  const bool down = c.height > c.width;
  const int64_t n = down ? c.height : c.width;
  const double origin = down ? c.place[1] : c.place[0], span = down ? c.place[3] : c.place[2];
  const double perPixel = double(n) / span;
  const double from = (pixel - origin) * perPixel, to = from + perPixel;
  const double mean = perPixel <= 1
                          ? Ramp(int64_t(std::floor((pixel + 0.5 - origin) * perPixel)), n)
                          : RampMean(int64_t(std::llround(from)), int64_t(std::llround(to)), n);
  return c.coverage ? 255 - mean : mean;
}

void Draw(const Case& c, Canvas* f) {
  std::vector<uint8_t> samples = RampSamples(c);
  if (c.coverage) {
    auto kept = std::make_shared<std::vector<uint8_t>>(std::move(samples));
    f->r->FillCoverage({kept, kept->data(), c.width, c.height}, 0, 255, c.place[0], c.place[1],
                       c.place[2], c.place[3]);
    return;
  }
  auto* pixels = new uint8_t[samples.size()];
  std::memcpy(pixels, samples.data(), samples.size());
  Aggplus::CImage image;
  image.Create(pixels, uint32_t(c.width), uint32_t(c.height), 4 * c.width);
  EXPECT_EQ(f->r->DrawImage(&image, c.place[0], c.place[1], c.place[2], c.place[3]), 0);
}

TEST(RasterLargeSources, LongPicturesAndCoverageShowTheirSamples) {
  const Case cases[] = {
      {"a column of 40,000 samples shrunk to 100 pixels", 1, 40000, {0, 0, 100, 100}, false},
      {"a band of 40,000 x 2 samples shrunk", 40000, 2, {0, 0, 100, 100}, false},
      {"32,700 rows shrunk 327 times, which cairo's filter leaves blank",
       40,
       32700,
       {0, 0, 100, 100},
       false},
      {"22,000 rows shrunk to 100", 30, 22000, {0, 0, 100, 100}, false},
      {"a column of 40,000 coverage samples", 1, 40000, {0, 0, 100, 100}, true},
      {"40,000 samples enlarged twice, the frame showing its middle",
       40000,
       1,
       {-40000, 0, 80000, 100},
       false},
      {"40,000 coverage samples enlarged 3 times", 1, 40000, {0, -60000, 100, 120000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas f;
    Draw(c, &f);
    f.r->Finish();
    const bool down = c.height > c.width;
    double worst = 0;
    for (int i = 0; i < kFrame; ++i)
      for (int across : {1, kFrame / 2, kFrame - 2}) {
        const int grey = down ? f.Green(across, i) : f.Green(i, across);
        worst = std::max(worst, std::fabs(grey - Expected(c, i)));
      }
    EXPECT_LE(worst, 3);
  }
}

// A picture drawn turned a quarter: the pieces meet without a seam (no pixel left white).
TEST(RasterLargeSources, PiecesOfATurnedPictureMeetWithoutSeams) {
  Canvas f(kFrame, kFrame);
  f.r->SetTransform(0, 1, -1, 0, kFrame, 0);
  const Case c{"turned", 20000, 1, {0, 0, 100, 100}, false};
  std::vector<uint8_t> samples = RampSamples(c);
  for (size_t i = 0; i < samples.size(); i += 4) samples[i] = samples[i + 1] = samples[i + 2] = 0;
  auto* pixels = new uint8_t[samples.size()];
  std::memcpy(pixels, samples.data(), samples.size());
  Aggplus::CImage image;
  image.Create(pixels, 20000, 1, 4 * 20000);
  EXPECT_EQ(f.r->DrawImage(&image, 0, 0, 100, 100), 0);
  f.r->Finish();
  int light = 0;
  for (int y = 0; y < kFrame; ++y)
    for (int x = 0; x < kFrame; ++x) light += f.Green(x, y) > 0;
  EXPECT_EQ(light, 0);
}

// A 24-bit BMP one pixel wide and `height` tall: a ramp from black at the top to white.
void WriteRampBmp(const std::string& path, int height) {
  std::string bytes;
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += char((value >> (8 * i)) & 0xFF);
  };
  const uint32_t rowBytes = 4, dataBytes = rowBytes * uint32_t(height);
  bytes += "BM";
  put(54 + dataBytes, 4), put(0, 4), put(54, 4);
  put(40, 4), put(1, 4), put(uint32_t(height), 4), put(1, 2), put(24, 2), put(0, 4);
  put(dataBytes, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  for (int y = height - 1; y >= 0; --y) {  // bottom row first
    const char grey = char(Ramp(y, height));
    bytes += std::string(3, grey) + '\0';
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// A texture 40,000 pixels tall stretched over 100 pixels shows its ramp (no surface of its
// size can be made, and the fill was left out).
TEST(RasterLargeSources, LongTexturesShowTheirSamples) {
  kel_test::TempFolder dir;
  const std::string bmp = (dir.Path() / "ramp.bmp").string();
  WriteRampBmp(bmp, 40000);
  Canvas f;
  f.r->put_BrushType(c_BrushTypeTexture);
  f.r->put_BrushTexturePath(std::wstring(bmp.begin(), bmp.end()));
  f.r->put_BrushTextureMode(0);
  f.FillAll();
  f.r->Finish();
  double worst = 0;
  for (int y = 1; y < kFrame - 1; ++y)
    worst = std::max(worst, std::fabs(f.Green(50, y) - (y + 0.5) * 255 / kFrame));
  EXPECT_LE(worst, 3);
}

// A tile as wide as cairo makes a surface would take the cell's drawing and show none of it:
// it is refused (the caller then draws cell by cell), or its copies show the cell.
TEST(RasterLargeSources, TilesCairoCannotDrawOnAreRefusedOrShowTheirCell) {
  Canvas f;
  NSPictor::TileInfo info;
  const double box[4] = {0, 0, 32767, 2};
  std::copy(box, box + 4, info.box);
  info.stepX[0] = 32767;
  info.stepY[1] = 2;
  info.x0 = info.y0 = 0;
  info.x1 = 1, info.y1 = 50;
  if (f.r->BeginTile(info) != 0) return;
  auto* pixels = new uint8_t[4]{0, 0, 0, 255};
  Aggplus::CImage image;
  image.Create(pixels, 1, 1, 4);
  f.r->DrawImage(&image, 0, 0, 32767, 2);
  f.r->EndTile();
  f.r->put_BrushType(NSPictor::c_BrushTypeTile);
  f.FillAll();
  f.r->Finish();
  EXPECT_EQ(f.Green(50, 50), 0);
}

}  // namespace

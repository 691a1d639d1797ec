// Pictures drawn from the part of them that can show: the same pixels as the whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pictor/BgraFrame.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "pictor/PictorRenderer.h"

#include "RasterCanvas.h"

namespace {

using NSPictor::PictureWindow;

// A frame of `size` pixels a side over as many millimetres, cleared white, under a clip of
// a four-sided shape of nearly upright and level sides inside the box (x0, y0, x1, y1),
// as a text clip's outlines cut a picture.
struct ClippedCanvas : pictor_test::Canvas {
  ClippedCanvas(int size, const double box[4]) : Canvas(size) {
    r->BeginCommand(c_nClipType);
    r->put_ClipMode(0);
    r->BeginCommand(c_nPathType);
    r->PathCommandMoveTo(box[0], box[1]);
    r->PathCommandLineTo(box[2], (3 * box[1] + box[3]) / 4);
    r->PathCommandLineTo(box[2] - 0.2, box[3]);
    r->PathCommandLineTo(box[0] + 1, box[3]);
    r->PathCommandClose();
    r->EndCommand(c_nPathType);
    r->EndCommand(c_nClipType);
  }
};

// Straight blue-green-red-alpha samples, alpha 255 or varying.
std::vector<uint8_t> Samples(int width, int height, bool opaque, std::mt19937* random) {
  std::vector<uint8_t> samples(size_t(width) * height * 4);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = i % 4 == 3 && opaque ? 255 : uint8_t((*random)());
  return samples;
}

// The window's samples in a buffer of their own (new[], for CImage).
uint8_t* Cut(const std::vector<uint8_t>& samples, int width, const PictureWindow& w) {
  auto* out = new uint8_t[size_t(w.width) * w.height * 4];
  for (int y = 0; y < w.height; ++y)
    std::memcpy(out + size_t(y) * w.width * 4,
                samples.data() + (size_t(w.top + y) * width + w.left) * 4, size_t(w.width) * 4);
  return out;
}

struct Case {
  int width, height;  // samples
  double place[4];    // x, y, w, h in millimetres (pixels)
  double clip[4];     // the clip triangle's box
  bool opaque;
};

std::vector<uint8_t> DrawnWhole(const Case& c, const std::vector<uint8_t>& samples) {
  ClippedCanvas canvas(200, c.clip);
  auto* copy = new uint8_t[samples.size()];
  std::memcpy(copy, samples.data(), samples.size());
  Aggplus::CImage image;
  image.Create(copy, uint32_t(c.width), uint32_t(c.height), c.width * 4);
  canvas.r->DrawImage(&image, c.place[0], c.place[1], c.place[2], c.place[3]);
  return canvas.Pixels();
}

// Drawn from the part VisiblePart names; `window` reports it.
std::vector<uint8_t> DrawnPart(const Case& c, const std::vector<uint8_t>& samples,
                               PictureWindow* window) {
  ClippedCanvas canvas(200, c.clip);
  *window = canvas.r->VisiblePart(uint32_t(c.width), uint32_t(c.height), c.place[0], c.place[1],
                                  c.place[2], c.place[3]);
  if (window->width == 0) return canvas.Pixels();
  Aggplus::CImage image;
  image.Create(Cut(samples, c.width, *window), uint32_t(window->width), uint32_t(window->height),
               window->width * 4);
  EXPECT_EQ(canvas.r->DrawImagePart(&image, *window, uint32_t(c.width), uint32_t(c.height),
                                    c.place[0], c.place[1], c.place[2], c.place[3]),
            0);
  return canvas.Pixels();
}

}  // namespace

// Reduced, enlarged and near one sample a pixel, opaque (lent to cairo as they are) and not
// (copied premultiplied), under clips that leave out parts on every side.
TEST(RasterRendererPictures, PartThatCanShowDrawsAsTheWholePicture) {
  std::mt19937 random(11);
  const Case cases[] = {
      {1000, 1294, {0, 0, 122.4, 158.4}, {6, 9, 98.6, 141.5}, true},
      {1000, 1294, {0, 0, 122.4, 158.4}, {6, 9, 98.3, 141.7}, false},
      {300, 200, {10.3, 20.7, 170.1, 110.2}, {40, 50, 120.8, 90.6}, true},
      {301, 203, {3.5, 5.25, 190, 150}, {100, 20, 180.5, 160.5}, true},
      {40, 30, {10, 10, 180, 170}, {30, 40, 150, 120}, true},
      {40, 30, {10, 10, 180, 170}, {30, 40, 150, 120}, false},
      {500, 500, {20.2, 20.9, 160.6, 160.1}, {25, 30, 60.7, 150.8}, true},
      {777, 333, {0.4, 100.1, 199, 60.3}, {5, 90, 80.6, 150.6}, true},
      {1000, 800, {10.2, 10.4, 50.3, 40.1}, {12, 12, 40.5, 35.5}, true},
      {1000, 800, {10.2, 10.4, 50.3, 40.1}, {12, 12, 40.5, 35.5}, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> samples = Samples(c.width, c.height, c.opaque, &random);
    PictureWindow window;
    const std::vector<uint8_t> part = DrawnPart(c, samples, &window);
    EXPECT_TRUE(part == DrawnWhole(c, samples)) << c.width << " x " << c.height;
    // Each case's clip leaves out a part of the picture.
    EXPECT_LT(int64_t(window.width) * window.height, int64_t(c.width) * c.height)
        << c.width << " x " << c.height;
  }
}

TEST(RasterRendererPictures, PictureOutsideTheClipHasNoPartToRead) {
  const Case c{100, 100, {0, 0, 50, 50}, {120, 120, 180, 180}, true};
  std::mt19937 random(3);
  PictureWindow window;
  const std::vector<uint8_t> part = DrawnPart(c, Samples(100, 100, true, &random), &window);
  EXPECT_EQ(window.width, 0);
  EXPECT_EQ(window.height, 0);
}

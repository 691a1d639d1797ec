// Images reduced as they are read: the box factors chosen for a drawn size, the factors a
// JPEG decodes reduced by, box averages
// with partial boxes at the edges, colours weighted by alpha, and rows converted by tables
// giving what the colour map gives pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "content/tests/content_test_support.h"
#include "core/PdfObject.h"
#include "reader/ImageReduction.h"
#include "reader/ImageRowColours.h"
#include "reader/ReducedDecoding.h"
#include "reader/RendererUnits.h"

namespace {

using Lectio::ImageReducer;
using Lectio::Reduction;

TEST(ImageReduction, ImagesOverTwiceTheDrawnSizeAreReadAtTheDrawnSize) {
  const struct {
    int width, height;
    double deviceWidth, deviceHeight;
    int outWidth, outHeight;
  } cases[] = {
      {5100, 6600, 612, 792, 612, 792},   // a 600 dpi scan drawn at 72 dpi
      {100, 100, 60, 60, 100, 100},       // under twice the drawn size: whole
      {100, 100, 200, 200, 100, 100},     // enlarged
      {4000, 3000, 400.4, 3000, 400, 3000}, // squeezed one way only
      {200, 200, 0, -5, 1, 1},            // a degenerate transform counts as one pixel
  };
  for (const auto& c : cases) {
    const Reduction r = Reduction::For(c.width, c.height, c.deviceWidth, c.deviceHeight);
    ImageReducer reducer(c.width, c.height, 1, r);
    EXPECT_EQ(reducer.OutWidth(), c.outWidth) << c.width << " over " << c.deviceWidth;
    EXPECT_EQ(reducer.OutHeight(), c.outHeight) << c.height << " over " << c.deviceHeight;
  }
}

// With a least factor under 2 (one-bit pictures), an axis with more samples than device
// pixels is read at the device size; a factor under 1 counts as 1 (never enlarged).
TEST(ImageReduction, ALeastFactorBelowTwoReducesFromThatFactorOn) {
  const struct {
    int width, height;
    double deviceWidth, deviceHeight, least;
    int outWidth, outHeight;
  } cases[] = {
      {2480, 3508, 1240.16, 1753.94, 1, 1240, 1754},  // an A4 scan at 300 dpi drawn at 150
      {2480, 3508, 1240.16, 1753.94, 2, 2480, 1754},  // the same as a colour picture
      {300, 300, 200, 300, 1, 200, 300},              // one axis only; the other as drawn
      {300, 300, 400, 400, 1, 300, 300},              // enlarged
      {300, 300, 200, 200, 0.25, 200, 200},           // under 1: as 1
      {300, 300, 200, 200, 1.6, 300, 300},            // 1.5 is under the factor
  };
  for (const auto& c : cases) {
    const Reduction r = Reduction::For(c.width, c.height, c.deviceWidth, c.deviceHeight, c.least);
    ImageReducer reducer(c.width, c.height, 1, r);
    EXPECT_EQ(reducer.OutWidth(), c.outWidth) << c.width << " over " << c.deviceWidth;
    EXPECT_EQ(reducer.OutHeight(), c.outHeight) << c.height << " over " << c.deviceHeight;
  }
}

// A JPEG decodes reduced by the largest factor that keeps at least the samples read.
TEST(ImageReduction, DecodingFactorsKeepAtLeastTheSamplesRead) {
  const struct {
    int width, height;
    Reduction reduction;
    int factor;
  } cases[] = {
      {4000, 3000, Reduction{540, 405}, 4},  // 1000 x 750; by 8, 500 is under 540
      {4000, 3000, Reduction{500, 375}, 8},
      {4001, 3001, Reduction{501, 376}, 8},  // rounded up: 501 x 376
      {1275, 1650, Reduction{}, 1},          // read whole
      {1275, 1650, Reduction{1275, 1650}, 1},
      {400, 400, Reduction{60, 400}, 1},     // squeezed one way only
      {400, 400, Reduction{150, 199}, 2},
      {7, 7, Reduction{1, 1}, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Lectio::ReducedDecodingFactor(c.width, c.height, c.reduction), c.factor)
        << c.width << " x " << c.height << " to " << c.reduction.outWidth << " x "
        << c.reduction.outHeight;
  }
}

// Device pixels that are not square: each image axis is measured in the device's own
// pixels across and down, whichever way the image is turned.
TEST(ImageReduction, EachImageAxisIsMeasuredInDevicePixelsAlongIt) {
  const struct {
    const char* what;
    double ctm[4];
    double perPointX, perPointY;
    int outWidth, outHeight;
  } cases[] = {
      {"square pixels", {100, 0, 0, 100}, 1, 1, 100, 100},
      {"four times as many pixels down", {100, 0, 0, 100}, 1, 4, 100, 400},
      {"four times as many across", {100, 0, 0, 100}, 4, 1, 400, 100},
      {"turned a quarter, more down", {0, 100, -100, 0}, 1, 4, 400, 100},
      {"turned a quarter, more across", {0, -100, 100, 0}, 4, 1, 100, 400},
  };
  for (const auto& c : cases) {
    const Reduction r = Reduction::OnDevice(1000, 1000, c.ctm, c.perPointX, c.perPointY);
    ImageReducer reducer(1000, 1000, 1, r);
    EXPECT_EQ(reducer.OutWidth(), c.outWidth) << c.what;
    EXPECT_EQ(reducer.OutHeight(), c.outHeight) << c.what;
  }
}

// Each output sample is the mean over its area, samples cut by its edges counted by the part
// inside: 3 samples into 2 (each output covers one and a half), 2 rows into 1.
TEST(ImageReduction, OutputSamplesAreMeansOverTheirArea) {
  const uint8_t rows[2][3] = {{0, 90, 180}, {30, 120, 210}};
  ImageReducer reducer(3, 2, 1, Reduction{2, 1});
  for (const auto& row : rows) reducer.AddRow(row);
  ASSERT_EQ(reducer.OutWidth(), 2);
  ASSERT_EQ(reducer.OutHeight(), 1);
  // (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) / 1.5 = 150, then 45 and 165 a row below.
  EXPECT_EQ(std::vector<uint8_t>(reducer.Pixels(), reducer.Pixels() + 2),
            (std::vector<uint8_t>{45, 165}));
  // Whole boxes: 4 x 4 into 2 x 2, the last output row from the last two rows.
  const uint8_t square[4][4] = {{0, 0, 255, 255}, {0, 0, 255, 255}, {10, 20, 30, 40},
                                {50, 60, 70, 80}};
  ImageReducer boxes(4, 4, 1, Reduction{2, 2});
  for (const auto& row : square) boxes.AddRow(row);
  EXPECT_EQ(std::vector<uint8_t>(boxes.Pixels(), boxes.Pixels() + 4),
            (std::vector<uint8_t>{0, 255, 35, 55}));
}

// Packed one-bit rows give what the same rows of 0 and 255 give, at whole and at cut
// boxes, and unreduced.
TEST(ImageReduction, BitRowsGiveWhatTheirSamplesGive) {
  const int width = 203, height = 37;
  std::vector<uint8_t> packed(size_t((width + 7) / 8) * height), samples(size_t(width) * height);
  uint32_t state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245 + 12345;
      const bool one = (state >> 16) % 3 == 0 || (x / 9 + y / 5) % 4 == 0;
      samples[size_t(y * width + x)] = one ? 255 : 0;
      if (one) packed[size_t(y * ((width + 7) / 8) + x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  for (const Reduction r : {Reduction{29, 5}, Reduction{50, 12}, Reduction{101, 37}, Reduction{}}) {
    ImageReducer bits(width, height, 1, r), bytes(width, height, 1, r);
    for (int y = 0; y < height; ++y) {
      bits.AddBitRow(&packed[size_t(y * ((width + 7) / 8))]);
      bytes.AddRow(&samples[size_t(y * width)]);
    }
    const size_t n = size_t(bits.OutWidth()) * size_t(bits.OutHeight());
    for (size_t i = 0; i < n; ++i)
      ASSERT_NEAR(bits.Pixels()[i], bytes.Pixels()[i], 1) << r.outWidth << " x " << r.outHeight << " at " << i;
  }
}

TEST(ImageReduction, WeightedBoxesLendNoColourFromTransparentSamples) {
  // Blue-green-red-alpha: an opaque red beside a transparent white gives red at half alpha
  // when weighted, pink at half alpha when plain.
  const uint8_t row[8] = {0, 0, 255, 255, 255, 255, 255, 0};
  for (bool weighted : {true, false}) {
    ImageReducer reducer(2, 1, 4, Reduction{1, 1}, weighted);
    reducer.AddRow(row);
    const std::vector<uint8_t> expected =
        weighted ? std::vector<uint8_t>{0, 0, 255, 128} : std::vector<uint8_t>{128, 128, 255, 128};
    EXPECT_EQ(std::vector<uint8_t>(reducer.Pixels(), reducer.Pixels() + 4), expected) << weighted;
  }
}

TEST(ImageReduction, WithoutReductionRowsAreCopiedAndExtraRowsIgnored) {
  const uint8_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  ImageReducer reducer(3, 1, 1, Reduction{});
  reducer.AddRow(a);
  reducer.AddRow(b);
  EXPECT_EQ(std::vector<uint8_t>(reducer.Pixels(), reducer.Pixels() + 3),
            std::vector<uint8_t>(a, a + 3));
}

// A reducer kept to a window gives the window's part of what the whole reducer gives, reduced
// and not, four channels (weighted or not) and bit rows, and is done once the window's last
// row is filled: the rows it is not given, and the samples of a row past the columns it
// reads, would change nothing.
TEST(ImageReduction, WindowsKeepTheirPartOfTheWholePicture) {
  const int width = 203, height = 61, bytesPerRow = (width + 7) / 8;
  std::vector<uint8_t> samples(size_t(width) * height * 4), packed(size_t(bytesPerRow) * height);
  uint32_t state = 777;
  for (uint8_t& s : samples) s = uint8_t((state = state * 1103515245 + 12345) >> 16);
  for (uint8_t& s : packed) s = uint8_t((state = state * 1103515245 + 12345) >> 16);
  const ImageReducer::Window windows[] = {{0, 0, 60, 20}, {7, 3, 31, 9}, {0, 11, 29, 1}};
  for (const Reduction r : {Reduction{60, 20}, Reduction{}}) {
    for (int kind = 0; kind < 3; ++kind) {  // four channels, weighted, bit rows
      const int channels = kind == 2 ? 1 : 4;
      // A part is given rows of which only the columns it reads hold the samples.
      auto feed = [&](ImageReducer* reducer, bool part) {
        std::vector<uint8_t> row(size_t(width) * 4);
        for (int y = 0; y < height && !(part && reducer->Done()); ++y) {
          if (kind == 2) {
            reducer->AddBitRow(&packed[size_t(y) * bytesPerRow]);
            continue;
          }
          std::memcpy(row.data(), &samples[size_t(y) * width * 4], row.size());
          if (part)
            std::fill(row.begin() + std::ptrdiff_t(reducer->ColumnsRead()) * 4, row.end(), 0xAB);
          reducer->AddRow(row.data());
        }
      };
      ImageReducer whole(width, height, channels, r, kind == 1);
      feed(&whole, false);
      for (const ImageReducer::Window& w : windows) {
        ImageReducer part(width, height, channels, r, kind == 1, &w);
        ASSERT_TRUE(part.Pixels());
        feed(&part, true);
        EXPECT_TRUE(part.Done());
        ASSERT_EQ(part.OutWidth(), w.width);
        ASSERT_EQ(part.OutHeight(), w.height);
        for (int y = 0; y < w.height; ++y)
          ASSERT_EQ(std::memcmp(part.Pixels() + size_t(y) * w.width * channels,
                                whole.Pixels() +
                                    (size_t(w.top + y) * whole.OutWidth() + w.left) * channels,
                                size_t(w.width) * channels),
                    0)
              << r.outWidth << " kind " << kind << " window " << w.left << "," << w.top
              << " row " << y;
      }
    }
  }
  // A window outside the picture gives no buffer.
  const ImageReducer::Window outside{50, 0, 20, 5};
  EXPECT_EQ(ImageReducer(60, 5, 1, Reduction{}, false, &outside).Pixels(), nullptr);
}

// The row converter against the colour map pixel by pixel, for every sample value, on the
// table paths (grey, Indexed, RGB), the ink path (CMYK, ICC drawn as CMYK) and the per-pixel
// path (Lab, DeviceN), with inverted decoding, 4-bit samples and mask colours; pixels repeat
// so that the remembered colours are used too.
TEST(ImageRowColours, RowsGiveWhatTheMapGivesPixelByPixel) {
  const struct {
    const char* space;
    int bits;
    const char* decode;
  } cases[] = {
      {"/DeviceGray", 8, "null"},
      {"[/Indexed /DeviceCMYK 1 <00ff8040 20304050>]", 8, "null"},
      {"/DeviceRGB", 8, "null"},
      {"[/CalRGB << /WhitePoint [0.95 1 1.09] >>]", 8, "null"},
      {"/DeviceCMYK", 8, "null"},
      {"/DeviceCMYK", 8, "[1 0 1 0 1 0 1 0]"},
      {"/DeviceCMYK", 4, "null"},
      {"ICC over CMYK", 8, "null"},
      {"[/Lab << /WhitePoint [0.9505 1 1.089] >>]", 8, "null"},
      {"DeviceN of two over CMYK", 8, "null"},
  };
  contenttest::Objects objects;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.space) + ", " + std::to_string(c.bits) + " bits, decode " + c.decode);
    PdfObject* spaceObject = objects.parse(c.space);
    if (std::string(c.space) == "ICC over CMYK")
      spaceObject = objects.arrayWith("[/ICCBased]", objects.stream("<< /N 4 >>", ""));
    if (std::string(c.space) == "DeviceN of two over CMYK")
      spaceObject = objects.arrayWith(
          "[/DeviceN [/Cyan /Spot] /DeviceCMYK]",
          objects.stream("<< /FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] >>",
                         "{ 0.5 mul 0.25 0 }"));
    const ImageColorMap map(c.bits, objects.parse(c.decode), GfxColorSpace::parse(spaceObject));
    ASSERT_TRUE(map.isOk());
    const int comps = map.getNumPixelComps();
    const int mask = (1 << c.bits) - 1;
    const int width = 600;
    std::vector<uint8_t> samples(size_t(width) * size_t(comps));
    for (int x = 0; x < width; ++x)
      for (int c2 = 0; c2 < comps; ++c2)
        samples[size_t(x * comps + c2)] = uint8_t(((x % 300) * (c2 + 3) + c2 * 71) & mask);
    const int maskColours[8] = {0, 20 & mask, 0, 255, 0, 255, 0, 255};
    // A small picture's cache and a large one's (two components: a slot a pixel value).
    for (const uint64_t pictureSize : {uint64_t(0), uint64_t(1) << 21}) {
      SCOPED_TRACE(pictureSize);
      Lectio::ImageRowColours row(&map, maskColours, 200, pictureSize);
      std::vector<uint8_t> bgra(size_t(width) * 4);
      row.Convert(samples.data(), width, bgra.data());
      row.Convert(samples.data(), width, bgra.data());  // the second time from the cache
      for (int x = 0; x < width; ++x) {
        RGBValue rgb;
        map.getRGB(&samples[size_t(x * comps)], &rgb);
        const uint8_t* p = &bgra[size_t(x) * 4];
        bool masked = true;
        for (int c2 = 0; c2 < comps; ++c2)
          masked = masked && samples[size_t(x * comps + c2)] >= maskColours[2 * c2] &&
                   samples[size_t(x * comps + c2)] <= maskColours[2 * c2 + 1];
        ASSERT_EQ(p[0], Lectio::ColourByte(rgb.b)) << "pixel " << x;
        ASSERT_EQ(p[1], Lectio::ColourByte(rgb.g)) << "pixel " << x;
        ASSERT_EQ(p[2], Lectio::ColourByte(rgb.r)) << "pixel " << x;
        ASSERT_EQ(p[3], masked ? 0 : 200) << "pixel " << x;
      }
    }
  }
}

}  // namespace

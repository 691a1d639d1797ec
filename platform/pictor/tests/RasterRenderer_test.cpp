#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../src/RasterCoverage_p.h"
#include "RasterCanvas.h"
#include "pictor/BgraFrame.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "pictor/PictorRenderer.h"

#include <kel_test/RunCommand.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using pictor_test::Canvas;

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

// A glyph bitmap's coverage, w x h samples of 0 or 255: a ring and a diagonal stroke.
std::shared_ptr<std::vector<uint8_t>> GlyphCoverage(int w, int h) {
  auto cover = std::make_shared<std::vector<uint8_t>>(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - w / 2.0) / w, dy = (y - h / 2.0) / h, r = dx * dx + dy * dy;
      const bool on = (r < 0.2 && r > 0.09) || std::abs(dx - dy) < 0.06;
      (*cover)[size_t(y) * w + x] = on ? 255 : 0;
    }
  return cover;
}

NSPictor::CoverageSamples SamplesOf(const std::shared_ptr<std::vector<uint8_t>>& cover, int w,
                                    int h) {
  return {cover, cover->data(), w, h};
}

// The picture DrawImage is given for the coverage in `colour` (R | G << 8 | B << 16) at
// `alpha`: straight blue-green-red-alpha, the coverage times the alpha as alpha.
void DrawCoveragePicture(NSPictor::IPictorRenderer* r, const std::vector<uint8_t>& cover, int w,
                         int h, long colour, long alpha, double x, double y, double dw, double dh) {
  auto* pixels = new uint8_t[size_t(w) * size_t(h) * 4];
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    pixels[i * 4] = uint8_t(colour >> 16), pixels[i * 4 + 1] = uint8_t(colour >> 8);
    pixels[i * 4 + 2] = uint8_t(colour),
                   pixels[i * 4 + 3] = uint8_t((cover[i] * alpha + 127) / 255);
  }
  Aggplus::CImage image;
  image.Create(pixels, uint32_t(w), uint32_t(h), w * 4);
  r->DrawImage(&image, x, y, dw, dh);
}

// The finished frame's bytes after `draw` on a white canvas of size x size pixels.
std::vector<uint8_t> Drawn(int size, const std::function<void(NSPictor::IPictorRenderer*)>& draw) {
  Canvas c(size);
  draw(c.r.get());
  c.r->Finish();
  const uint8_t* data = c.frame.get_Data();
  return std::vector<uint8_t>(data, data + size_t(size) * size_t(size) * 4);
}

int LargestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int most = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    most = std::max(most, std::abs(a[i] - b[i]));
  return most;
}

}  // namespace

TEST(RasterRenderer, FillRulesDecideTheHoleOfANestedPath) {
  for (long rule : {c_nWindingFillMode, c_nEvenOddFillMode}) {
    Canvas c;
    c.r->put_BrushColor1(0x0000FF);  // red as R | G << 8 | B << 16
    c.r->BeginCommand(c_nPathType);
    c.Rect(10, 10, 80, 80);
    c.Rect(30, 30, 40, 40);  // same direction: a hole only for even-odd
    c.r->DrawPath(rule);
    c.r->EndCommand(c_nPathType);
    EXPECT_EQ(c.At(20, 20), kRed);
    EXPECT_EQ(c.At(50, 50), rule == c_nEvenOddFillMode ? kWhite : kRed) << rule;
    EXPECT_EQ(c.At(5, 5), kWhite);
  }
}

TEST(RasterRenderer, TransformMapsMillimetresOntoThePage) {
  Canvas c;
  c.r->put_BrushColor1(0xFF0000);
  // y flipped about the page height, as the PDF reader sends pages.
  c.r->SetTransform(1, 0, 0, -1, 0, 100);
  c.r->BeginCommand(c_nPathType);
  c.Rect(0, 0, 20, 10);  // the bottom-left corner of the page
  c.r->DrawPath(c_nWindingFillMode);
  c.r->EndCommand(c_nPathType);
  EXPECT_EQ(c.At(5, 95), kBlue);
  EXPECT_EQ(c.At(5, 5), kWhite);
}

TEST(RasterRenderer, StrokesFollowWidthCapsAndDashes) {
  Canvas c;
  c.r->put_PenColor(0);
  c.r->put_PenSize(10);
  c.r->put_PenLineStartCap(0);  // butt: nothing beyond the ends
  c.r->BeginCommand(c_nPathType);
  c.r->PathCommandMoveTo(20, 20);
  c.r->PathCommandLineTo(80, 20);
  c.r->DrawPath(c_nStroke);
  c.r->EndCommand(c_nPathType);
  EXPECT_EQ(c.At(50, 17), 0u);
  EXPECT_EQ(c.At(50, 27), kWhite);
  EXPECT_EQ(c.At(17, 20), kWhite);

  c.r->put_PenLineStartCap(1);  // square: half the width beyond the ends
  c.r->put_PenSize(4);
  double dashes[] = {10, 10};
  c.r->PenDashPattern(dashes, 2);
  c.r->put_PenDashStyle(c_DashStyleCustom);
  c.r->BeginCommand(c_nPathType);
  c.r->PathCommandMoveTo(20, 60);
  c.r->PathCommandLineTo(80, 60);
  c.r->DrawPath(c_nStroke);
  c.r->EndCommand(c_nPathType);
  EXPECT_EQ(c.At(18, 60), 0u);  // the square cap of the first dash
  EXPECT_EQ(c.At(16, 60), kWhite);
  EXPECT_EQ(c.At(25, 60), 0u);  // inside the first dash
  EXPECT_EQ(c.At(40, 60), 0u);  // the third dash starts at 40
  EXPECT_EQ(c.At(31, 60), 0u);  // square caps reach 2 into the gap at 30..40
  EXPECT_EQ(c.At(38, 60), 0u);
  EXPECT_EQ(c.At(35, 60), kWhite);
}

TEST(RasterRenderer, ClipsIntersectUntilReset) {
  Canvas c;
  for (double x : {0.0, 40.0}) {
    c.r->BeginCommand(c_nClipType);
    c.r->put_ClipMode(0);
    c.r->BeginCommand(c_nPathType);
    c.Rect(x, 0, 60, 100);
    c.r->EndCommand(c_nPathType);
    c.r->EndCommand(c_nClipType);
  }
  c.r->put_BrushColor1(0);
  c.FillRect(0, 0, 100, 100);
  EXPECT_EQ(c.At(20, 50), kWhite);
  EXPECT_EQ(c.At(50, 50), 0u);
  EXPECT_EQ(c.At(80, 50), kWhite);

  c.r->BeginCommand(c_nResetClipType);
  c.r->EndCommand(c_nResetClipType);
  c.FillRect(0, 0, 100, 100);
  EXPECT_EQ(c.At(20, 50), 0u);
}

// Black then red over everything inside a clip: where the whole-pixel bit asks for it, an
// upright rectangle takes every pixel it touches (its edges within a thirty-second of a
// pixel's border keep to that border), so the black does not show along its edges; other
// shapes, and clips without the bit, keep their smooth edges.
TEST(RasterRenderer, UprightRectangleClipsTakeWholePixelsWhenAsked) {
  struct Probe {
    int x, y;
    int expect;  // 1: red, 0: white, -1: neither (a smooth edge)
  };
  const struct {
    const char* name;
    long mode;
    std::vector<double> corners;  // x, y of each in order
    std::vector<Probe> probes;
  } cases[] = {
      {"upright, between pixels",
       c_nClipRegionWholePixels,
       {10.3, 20.6, 70.1, 20.6, 70.1, 80.2, 10.3, 80.2},
       {{10, 50, 1},
        {70, 50, 1},
        {40, 20, 1},
        {40, 80, 1},
        {9, 50, 0},
        {71, 50, 0},
        {40, 19, 0},
        {40, 81, 0}}},
      {"upright, traced the other way and closed by a line",
       c_nClipRegionWholePixels | c_nClipRegionTypeEvenOdd,
       {10.3, 20.6, 10.3, 80.2, 70.1, 80.2, 70.1, 20.6, 10.3, 20.6},
       {{10, 50, 1}, {70, 50, 1}, {9, 50, 0}, {71, 50, 0}}},
      {"upright, edges a hair past pixel borders",
       c_nClipRegionWholePixels,
       {19.99, 30.01, 60.01, 30.01, 60.01, 69.99, 19.99, 69.99},
       {{20, 50, 1}, {59, 50, 1}, {19, 50, 0}, {60, 50, 0}, {40, 30, 1}, {40, 29, 0}, {40, 70, 0}}},
      {"upright, without the bit",
       0,
       {10.3, 20.6, 70.1, 20.6, 70.1, 80.2, 10.3, 80.2},
       {{10, 50, -1}, {70, 50, -1}, {40, 50, 1}}},
      {"a diamond",
       c_nClipRegionWholePixels,
       {50, 20, 80, 50, 50, 80, 20, 50},
       {{34, 35, -1}, {50, 50, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    canvas.r->BeginCommand(c_nClipType);
    canvas.r->put_ClipMode(c.mode);
    canvas.r->BeginCommand(c_nPathType);
    canvas.r->PathCommandMoveTo(c.corners[0], c.corners[1]);
    for (size_t i = 2; i + 1 < c.corners.size(); i += 2)
      canvas.r->PathCommandLineTo(c.corners[i], c.corners[i + 1]);
    canvas.r->PathCommandClose();
    canvas.r->EndCommand(c_nPathType);
    canvas.r->EndCommand(c_nClipType);
    canvas.r->put_BrushColor1(0);
    canvas.FillRect(0, 0, 100, 100);
    canvas.r->put_BrushColor1(0x0000FF);  // red, as R | G << 8 | B << 16
    canvas.FillRect(0, 0, 100, 100);
    for (const Probe& p : c.probes) {
      SCOPED_TRACE(::testing::Message() << "pixel " << p.x << ", " << p.y);
      const uint32_t at = canvas.At(p.x, p.y);
      if (p.expect >= 0)
        EXPECT_EQ(at, p.expect ? kRed : kWhite);
      else
        EXPECT_TRUE(at != kRed && at != kWhite) << std::hex << at;
    }
  }
}

TEST(RasterRenderer, ImagesKeepTheirOrientationAndAlpha) {
  Canvas c;
  // 2 x 2, bottom-up rows: the top row red then transparent, the bottom row blue twice.
  auto* pixels = new uint8_t[16];
  const uint8_t rows[16] = {255, 0, 0,   255, 255, 0, 0, 255,  // bottom: blue, blue
                            0,   0, 255, 255, 0,   0, 0, 0};   // top: red, transparent
  std::memcpy(pixels, rows, 16);
  Aggplus::CImage image;
  image.Create(pixels, 2, 2, -8);
  c.r->DrawImage(&image, 0, 0, 100, 100);
  EXPECT_EQ(c.At(10, 10), kRed);
  EXPECT_EQ(c.At(90, 10), kWhite);
  EXPECT_EQ(c.At(10, 90), kBlue);
  EXPECT_EQ(c.At(75, 75), kBlue);
}

// A picture ten samples wide drawn ten pixels wide from x = 5.37: by default it covers the
// eleven pixels it touches; with nearest edges it keeps its ten (5 to 14).
TEST(RasterRenderer, PictureEdgesCoverTouchedPixelsOrGoToTheNearestEdges) {
  const struct {
    NSPictor::PictureEdges edges;
    int first, count;
  } rows[] = {{NSPictor::PictureEdges::kCoverTouched, 5, 11},
              {NSPictor::PictureEdges::kNearest, 5, 10}};
  for (const auto& row : rows) {
    Canvas c;
    auto* pixels = new uint8_t[40]();  // 10 x 1, opaque black
    for (int i = 0; i < 10; ++i) pixels[i * 4 + 3] = 255;
    Aggplus::CImage image;
    image.Create(pixels, 10, 1, 40);
    c.r->put_PictureEdges(row.edges);
    c.r->DrawImage(&image, 5.37, 20.37, 10, 1);
    int first = -1, count = 0;
    for (int x = 0; x < 100; ++x) {
      if (c.At(x, 20) != 0) continue;
      if (first < 0) first = x;
      ++count;
    }
    EXPECT_EQ(first, row.first) << int(row.edges);
    EXPECT_EQ(count, row.count) << int(row.edges);
  }
}

// Two samples, black and white, enlarged fifty times across: square samples change at the
// middle from black to white; smoothed, they blend from one sample's centre to the other's
// (also where the other side is reduced, 40 rows to 10 pixels), and smoothing stays until it
// is turned off.
TEST(RasterRenderer, PictureSmoothingBlendsEnlargedSamplesBetweenTheirCentres) {
  const struct {
    const char* name;
    bool smooth;
    uint32_t rows;
    int greyAt[3];  // the grey at x = 25, 50 and 75
  } cases[] = {{"square", false, 1, {0, 255, 255}},
               {"smoothed", true, 1, {0, 128, 255}},
               {"smoothed, rows reduced", true, 40, {0, 128, 255}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    auto* pixels = new uint8_t[8 * c.rows]();
    for (uint32_t row = 0; row < c.rows; ++row) {
      std::memset(pixels + row * 8 + 4, 255, 3);  // the right sample white
      pixels[row * 8 + 3] = pixels[row * 8 + 7] = 255;
    }
    Aggplus::CImage image;
    image.Create(pixels, 2, c.rows, 8);
    canvas.r->put_PictureSmoothing(c.smooth);
    canvas.r->DrawImage(&image, 0, 20, 100, 10);
    const int xs[3] = {25, 50, 75};
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(int(canvas.At(xs[i], 25) & 0xFF), c.greyAt[i], 8) << xs[i];
    // Turned off, the next picture has square samples again.
    auto* again = new uint8_t[8]{0, 0, 0, 255, 255, 255, 255, 255};
    Aggplus::CImage square;
    square.Create(again, 2, 1, 8);
    canvas.r->put_PictureSmoothing(false);
    canvas.r->DrawImage(&square, 0, 50, 100, 10);
    EXPECT_EQ(canvas.At(45, 55), 0u);
    EXPECT_EQ(canvas.At(55, 55), kWhite);
  }
}

TEST(RasterRenderer, GlyphsComeFromTheNamedFace) {
  Canvas c(200);
  c.r->put_Width(200);
  c.r->put_Height(200);
  c.r->put_FontName(L"Liberation Sans");
  c.r->put_FontSize(400);  // points: about 141 mm
  c.r->put_BrushColor1(0);
  c.r->CommandDrawText(L"H", 20, 160, 0, 0);
  // The left stem of the H is dark near its foot, the middle of the bar's gap is white.
  int dark = 0;
  for (int x = 20; x < 60; ++x) dark += c.At(x, 150) == 0;
  EXPECT_GT(dark, 5);
  EXPECT_EQ(c.At(80, 60), kWhite);
}

// A glyph of 2^16 device pixels to the em or more is past FreeType's sizes: cairo refuses
// its font, and kept what it had made for each such string.
TEST(RasterRenderer, GlyphsPastFreeTypesSizesLeakNothing) {
  auto drawH = [](Canvas* c, double points) {
    c->r->put_FontName(L"Liberation Sans");
    c->r->put_FontSize(points);
    c->r->put_BrushColor1(0);
    c->r->CommandDrawText(L"H", -6000, 1100, 0, 0);
  };
  {
    Canvas c;
    drawH(&c, 180000);  // 63,500 pixels to the em: the H's left stem covers the frame
    EXPECT_EQ(c.At(50, 50), 0u);
  }
  for (double points : {200000.0, 1e7, 1e30}) {
    Canvas c;
    for (int i = 0; i < 3; ++i) drawH(&c, points);
    c.r->Finish();
  }
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

TEST(RasterRenderer, GradientBrushRunsFromColourOneToColourTwo) {
  Canvas c;
  c.r->put_BrushType(c_BrushTypePathGradient1);
  c.r->put_BrushColor1(0x000000);
  c.r->put_BrushColor2(0xFFFFFF);
  c.r->BrushRect(1, 0, 0, 100, 100);
  c.r->put_BrushLinearAngle(0);
  c.FillRect(0, 0, 100, 100);
  EXPECT_LT(c.At(2, 50) & 0xFF, 20u);
  EXPECT_GT(c.At(97, 50) & 0xFF, 235u);
  const unsigned mid = c.At(50, 50) & 0xFF;
  EXPECT_GT(mid, 100u);
  EXPECT_LT(mid, 155u);
}

TEST(RasterRenderer, BlendModeMultiplyDarkensBoth) {
  Canvas c;
  c.r->put_BrushColor1(0x00FFFF);  // yellow
  c.FillRect(0, 0, 100, 100);
  c.r->put_BlendMode(NSPictor::kBlendMultiply);
  c.r->put_BrushColor1(0xFFFF00);  // cyan
  c.FillRect(0, 0, 50, 100);
  EXPECT_EQ(c.At(25, 50), 0x00FF00u);  // yellow x cyan = green
  EXPECT_EQ(c.At(75, 50), 0xFFFF00u);
}

TEST(RasterRenderer, RefusesFramesBeyondTheBound) {
  const NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> r(NSPictor::Create());
  CBgraFrame empty;
  EXPECT_FALSE(r->CreateFromBgraFrame(&empty));
  CBgraFrame huge;
  huge.put_Width(NSPictor::IPictorRenderer::kMaxSide + 1);
  huge.put_Height(1);
  huge.put_Data(new uint8_t[4]);
  EXPECT_FALSE(r->CreateFromBgraFrame(&huge));
  // As tall as a cairo surface may be: cairo paints pictures and gradients on it not at all.
  CBgraFrame tall;
  tall.put_Width(1);
  tall.put_Height(NSPictor::IPictorRenderer::kMaxFrameSide + 1);
  tall.put_Data(new uint8_t[4 * (NSPictor::IPictorRenderer::kMaxFrameSide + 1)]);
  EXPECT_FALSE(r->CreateFromBgraFrame(&tall));
  // Without a frame every operation is harmless.
  r->BeginCommand(c_nPathType);
  r->PathCommandMoveTo(0, 0);
  r->DrawPath(c_nStroke);
}

// Dark mode: fills and strokes take their colour with the lightness turned over into
// [58, 255]; ImageMagick's HSL conversion computes the same colour as the judge.
TEST(RasterRenderer, DarkModeTurnsTheLightnessOfPensAndBrushesOver) {
  const uint32_t colours[] = {0xFFFFFF, 0x000000, 0x0000FF, 0xC87828, 0x808080, 0x3A3A3A, 0x20E040};
  for (uint32_t rgb : colours) {
    SCOPED_TRACE(rgb);
    char spec[64];
    std::snprintf(spec, sizeof spec, "rgb(%u,%u,%u)", rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
    const auto judged = kel_test::RunCommand(
        std::string("convert xc:'") + spec +
        "' -colorspace HSL -channel B -fx '0.227451+(1-u)*0.772549' +channel -colorspace sRGB "
        "-depth 8 -format '%[fx:int(255*r+.5)] %[fx:int(255*g+.5)] %[fx:int(255*b+.5)]' info:");
    ASSERT_EQ(judged.exitCode, 0);
    unsigned red = 0, green = 0, blue = 0;
    ASSERT_EQ(std::sscanf(judged.output.c_str(), "%u %u %u", &red, &green, &blue), 3)
        << judged.output;
    const long bgr = long((rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16);
    Canvas c;
    c.r->CommandLong(NSPictor::kCommandDarkMode, 1);
    c.r->put_BrushColor1(bgr);
    c.r->put_PenColor(bgr);
    c.r->put_PenSize(10);
    c.FillRect(10, 10, 30, 30);
    c.r->BeginCommand(c_nPathType);
    c.r->PathCommandMoveTo(50, 80);
    c.r->PathCommandLineTo(90, 80);
    c.r->DrawPath(c_nStroke);
    c.r->EndCommand(c_nPathType);
    for (const uint32_t drawn : {c.At(25, 25), c.At(70, 80)}) {
      EXPECT_NEAR(double(drawn >> 16), red, 1);
      EXPECT_NEAR(double((drawn >> 8) & 0xFF), green, 1);
      EXPECT_NEAR(double(drawn & 0xFF), blue, 1);
    }
    // Off again: the colour as given.
    c.r->CommandLong(NSPictor::kCommandDarkMode, 0);
    c.FillRect(10, 10, 30, 30);
    EXPECT_EQ(c.At(25, 25), rgb);
  }
}

// Glyphs wait to be drawn in runs; whatever is drawn after them still lands on top, and a
// clip set after them does not cut them.
TEST(RasterRenderer, GlyphRunsKeepTheirPlaceAmongOtherDrawing) {
  Canvas c;
  c.r->put_FontName(L"Liberation Sans");
  c.r->put_FontSize(60);  // about 21 mm
  c.r->put_BrushColor1(0);
  c.r->CommandDrawText(L"H", 10, 60, 0, 0);
  c.r->CommandDrawText(L"H", 65, 60, 0, 0);
  // A clip that leaves out the right glyph, then a white square over the left half.
  c.r->BeginCommand(c_nClipType);
  c.Rect(0, 0, 50, 100);
  c.r->EndCommand(c_nClipType);
  c.r->PathCommandEnd();
  c.r->put_BrushColor1(0xFFFFFF);
  c.FillRect(0, 0, 50, 100);
  int darkLeft = 0, darkRight = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if ((c.At(x, y) & 0x808080) == 0) ++(x < 50 ? darkLeft : darkRight);
  EXPECT_EQ(darkLeft, 0);
  EXPECT_GT(darkRight, 50);
}

// A group is composed once: where its two opaque squares overlap only the upper one shows,
// at the brush alpha the group is painted with.
TEST(RasterRenderer, GroupsAreComposedOnceWithTheBrushAlpha) {
  Canvas c;
  EXPECT_EQ(c.r->BeginGroup(), 0);
  c.r->put_BrushColor1(0x0000FF);
  c.FillRect(10, 10, 50, 50);
  c.r->put_BrushColor1(0xFF0000);
  c.FillRect(40, 40, 50, 50);
  EXPECT_EQ(c.r->EndGroup(), 0);
  c.r->put_BrushAlpha1(128);
  EXPECT_EQ(c.r->PaintGroup(), 0);
  EXPECT_EQ(c.r->PaintGroup(), 1);  // painted once
  const uint32_t halfBlue = c.At(50, 50), halfRed = c.At(20, 20);
  EXPECT_EQ(halfBlue >> 16, halfBlue >> 8 & 0xFF);  // no red mixed in
  EXPECT_NEAR(int(halfBlue >> 16), 127, 2);
  EXPECT_EQ(halfBlue & 0xFF, 0xFFu);
  EXPECT_NEAR(int(halfRed & 0xFF), 127, 2);
  EXPECT_EQ(c.At(5, 95), kWhite);
}

// A layer painted as one object of a knockout group takes away what the group holds where
// the layer covers, whatever the alpha it is painted with: where the half-transparent blue
// square lies over the red one, the page shows through it, not the red.
TEST(RasterRenderer, KnockingOutReplacesWhatLiesBelowWhereTheLayerCovers) {
  Canvas c;
  EXPECT_EQ(c.r->PaintGroupKnockingOut(false), 1);  // nothing ended
  auto squareInGroup = [&c](long colour, double at) {
    c.r->BeginGroup();
    c.r->put_BrushColor1(colour);
    c.FillRect(at, at, 50, 50);
  };
  squareInGroup(0x0000FF, 10);
  squareInGroup(0xFF0000, 40);
  c.r->EndGroup();
  c.r->put_BrushAlpha1(128);
  EXPECT_EQ(c.r->PaintGroupKnockingOut(false), 0);
  c.r->EndGroup();
  c.r->put_BrushAlpha1(255);
  c.r->PaintGroup();
  const uint32_t overlap = c.At(50, 50), blueOnly = c.At(80, 80);
  EXPECT_EQ(overlap, blueOnly);
  EXPECT_NEAR(int(overlap >> 8 & 0xFF), 127, 2);  // white below, not red
  EXPECT_EQ(overlap & 0xFF, 0xFFu);
  EXPECT_EQ(c.At(20, 20), kRed);
}

// A group of (0.9, 0.3, 0.1) painted at half alpha with Hue, Saturation, Color or
// Luminosity: over the bare (transparent) page its colour shows unblended; over an opaque grey
// bar Hue and Saturation keep the grey, Color takes the source's hue and saturation at the
// grey's luminosity, Luminosity the source's luminosity.
TEST(RasterRenderer, NonSeparableModesShowTheirSourceOverTheBarePage) {
  const struct {
    long mode;
    int bar[3];
  } rows[] = {{NSPictor::kBlendHue, {128, 128, 128}},
              {NSPictor::kBlendSaturation, {128, 128, 128}},
              {NSPictor::kBlendColor, {185, 108, 83}},
              {NSPictor::kBlendLuminosity, {122, 122, 122}}};
  const int halfSourceOnWhite[] = {242, 165, 140};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    Canvas c;
    c.r->put_BrushColor1(0x808080);
    c.FillRect(0, 50, 100, 50);
    c.r->BeginGroup();
    c.r->put_BrushColor1(0x194CE6);
    c.FillRect(0, 0, 100, 100);
    c.r->EndGroup();
    c.r->put_BlendMode(row.mode);
    c.r->put_BrushAlpha1(128);
    c.r->PaintGroup();
    const uint32_t bare = c.At(50, 25), bar = c.At(50, 75);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(int(bare >> (16 - 8 * i) & 0xFF), halfSourceOnWhite[i], 2);
      EXPECT_NEAR(int(bar >> (16 - 8 * i) & 0xFF), row.bar[i], 2);
    }
  }
}

// A fill in a mode blended in software (or under a soft mask) is drawn on a layer of its own
// box, not of the clip's: on a page of 1,000 x 1,000 pixels ten small squares cost layers of
// a few hundred pixels each, and each square blends as over the whole page (Hue over grey
// keeps the grey; Color over grey takes the source's hue at the grey's luminosity, here
// (0.90, 0.30, 0.10) moved by 0.045 to the grey's luminosity).
TEST(RasterRenderer, FillsInNonSeparableModesTakeLayersOfTheirOwnSize) {
  const struct {
    long mode;
    int bar[3];
  } rows[] = {{NSPictor::kBlendHue, {128, 128, 128}}, {NSPictor::kBlendColor, {241, 87, 36}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    Canvas c(1000);
    c.r->put_BrushColor1(0x808080);
    c.FillRect(0, 500, 1000, 500);
    c.r->put_BlendMode(row.mode);
    c.r->put_BrushColor1(0x194CE6);
    for (int i = 0; i < 10; ++i) c.FillRect(100 * i + 10.5, 490, 10, 20);
    EXPECT_LT(c.r->LayerPixels(), uint64_t(10 * 14 * 24));
    for (int i = 0; i < 10; ++i) {
      const uint32_t bar = c.At(100 * i + 15, 505), bare = c.At(100 * i + 15, 495);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(int(bar >> (16 - 8 * k) & 0xFF), row.bar[k], 2);
      EXPECT_EQ(bare, 0xE64C19u);  // over the bare page the source shows
    }
  }
}

// Soft masks from a group that paints the left half white (black elsewhere in luminosity
// masks, transparent in alpha masks): a red fill shows where the mask lets it through.
TEST(RasterRenderer, SoftMasksLetThroughByLuminosityOrAlphaAfterTheirTransfer) {
  struct Row {
    const char* name;
    bool luminosity;
    long backdrop;
    bool inverted;
    uint32_t left, right;
  };
  const Row rows[] = {
      {"luminosity", true, 0x000000, false, kRed, kWhite},
      {"luminosity inverted", true, 0x000000, true, kWhite, kRed},
      {"luminosity over a white backdrop", true, 0xFFFFFF, false, kRed, kRed},
      {"alpha", false, 0x000000, false, kRed, kWhite},
      {"alpha inverted", false, 0xFFFFFF, true, kWhite, kRed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Canvas c;
    c.r->BeginGroup();
    c.r->put_BrushColor1(0xFFFFFF);
    c.FillRect(0, 0, 50, 100);
    c.r->EndGroup();
    NSPictor::SoftMaskInfo info;
    info.luminosity = row.luminosity;
    info.backdrop = row.backdrop;
    if (row.inverted)
      for (int i = 0; i < 256; ++i) info.transfer[i] = uint8_t(255 - i);
    EXPECT_EQ(c.r->UseGroupAsSoftMask(info), 0);
    c.r->SaveSoftMask();
    c.r->put_BrushColor1(0x0000FF);
    c.FillRect(0, 0, 100, 50);
    // Cleared (and restored as saved), the mask no longer holds back the lower half.
    c.r->ClearSoftMask();
    c.r->RestoreSoftMask();
    c.r->ClearSoftMask();
    c.FillRect(0, 50, 100, 50);
    EXPECT_EQ(c.At(25, 25), row.left);
    EXPECT_EQ(c.At(75, 25), row.right);
    EXPECT_EQ(c.At(75, 75), kRed);
  }
}

// Groups nested beyond the bound draw onto the layer below; unbalanced calls end cleanly.
TEST(RasterRenderer, GroupsBeyondTheBoundAndUnbalancedCallsAreHarmless) {
  Canvas c;
  const int deep = NSPictor::IPictorRenderer::kMaxGroupDepth + 6;
  int refused = 0;
  for (int i = 0; i < deep; ++i) refused += c.r->BeginGroup();
  EXPECT_EQ(refused, 6);
  c.r->put_BrushColor1(0x0000FF);
  c.FillRect(10, 10, 20, 20);
  for (int i = 0; i < deep; ++i) {
    c.r->EndGroup();
    c.r->PaintGroup();
  }
  EXPECT_EQ(c.r->EndGroup(), 1);
  EXPECT_EQ(c.r->RestoreSoftMask(), 1);
  NSPictor::SoftMaskInfo info;
  EXPECT_EQ(c.r->UseGroupAsSoftMask(info), 1);
  EXPECT_EQ(c.At(20, 20), kRed);
  c.r->BeginGroup();  // left open: Finish drops it
  c.FillRect(50, 50, 20, 20);
  EXPECT_EQ(c.At(60, 60), kWhite);
}

// The masks alive at once (current and saved) are bounded at 256 MiB: beyond it a new mask
// is refused, and once the saved ones are gone masks are made again.
TEST(RasterRenderer, SoftMasksAliveAtOnceAreBounded) {
  Canvas c(2048);  // 4 MiB a mask
  auto newMask = [&] {
    c.r->BeginGroup();
    c.r->EndGroup();
    return c.r->UseGroupAsSoftMask(NSPictor::SoftMaskInfo());
  };
  int made = 0, refused = 0;
  for (int i = 0; i < 70; ++i) {
    (newMask() == 0 ? made : refused) += 1;
    c.r->SaveSoftMask();
  }
  EXPECT_EQ(made, 64);
  EXPECT_EQ(refused, 6);
  for (int i = 0; i < 70; ++i) c.r->RestoreSoftMask();
  c.r->ClearSoftMask();
  EXPECT_EQ(newMask(), 0);
}

// A colour painted through coverage gives the pixels of the picture of that colour whose
// alpha is the coverage, reduced eight and two and a half times, at its size and enlarged,
// upright, flipped as PDF pages are sent and turned, opaque and half transparent. Upright,
// the reduction is made once for all places: pixman's reduction of the picture varies by a
// level or two with where it falls (and enlarged, where a sample edge falls on a pixel
// centre, by whole samples: the enlarged picture is placed where no edge does). Turned, the
// samples are drawn as the picture's are, colours rounded once instead of twice.
TEST(RasterRenderer, CoverageFillsPaintWhatPicturesOfTheirColourPaint) {
  const int w = 48, h = 64;
  const std::shared_ptr<std::vector<uint8_t>> cover = GlyphCoverage(w, h);
  const struct {
    long colour, alpha;
  } paints[] = {{0x000000, 255}, {0x2080E0, 255}, {0xFF0000, 128}};
  const double transforms[][6] = {
      {1, 0, 0, 1, 0, 0}, {1, 0, 0, -1, 0, 120}, {0.866, 0.5, -0.5, 0.866, 40, 0}};
  for (const double perPixel : {8.0, 2.5, 1.0, 0.5})
    for (const auto& paint : paints)
      for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(std::to_string(perPixel) + " samples a pixel, colour " +
                     std::to_string(paint.colour) + ", transform " + std::to_string(t));
        const double* m = transforms[t];
        auto place = [&](NSPictor::IPictorRenderer* r) {
          r->SetTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
        };
        const double dw = w / perPixel, dh = h / perPixel;
        const double x = perPixel < 1 ? 10 : 10.37, y = perPixel < 1 ? 12 : 12.61;
        const std::vector<uint8_t> picture = Drawn(120, [&](NSPictor::IPictorRenderer* r) {
          place(r);
          DrawCoveragePicture(r, *cover, w, h, paint.colour, paint.alpha, x, y, dw, dh);
        });
        const std::vector<uint8_t> filled = Drawn(120, [&](NSPictor::IPictorRenderer* r) {
          place(r);
          EXPECT_EQ(
              r->FillCoverage(SamplesOf(cover, w, h), paint.colour, paint.alpha, x, y, dw, dh), 0);
        });
        EXPECT_LE(LargestDifference(picture, filled), t == 2 && paint.colour == 0 ? 0 : 2);
      }
}

// One renderer drawing a glyph's coverage in black, then again elsewhere in red, then at
// another size, and a second coverage of the same size whose caller dropped the first: each
// gives the pixels a renderer drawing it alone gives. A reduction found again for another
// colour, size or samples (the first samples' address taken again) would not.
TEST(RasterRenderer, CoverageDrawnAgainIsFoundOnlyForItsSamplesAndSize) {
  const int w = 48, h = 64;
  std::shared_ptr<std::vector<uint8_t>> first = GlyphCoverage(w, h);
  std::vector<std::function<void(NSPictor::IPictorRenderer*)>> draws = {
      [&](NSPictor::IPictorRenderer* r) {
        r->FillCoverage(SamplesOf(first, w, h), 0, 255, 5.37, 5.61, 6, 8);
      },
      [&](NSPictor::IPictorRenderer* r) {
        r->FillCoverage(SamplesOf(first, w, h), 0xFF, 255, 60.37, 5.61, 6, 8);
      },
      [&](NSPictor::IPictorRenderer* r) {
        r->FillCoverage(SamplesOf(first, w, h), 0, 255, 5.37, 60.61, 19, 25);
      }};
  std::vector<uint8_t> together;
  {
    Canvas c(120);
    for (const auto& draw : draws) draw(c.r.get());
    // The caller lets go of the first samples; the next ones of its size may take their place.
    first.reset();
    const std::shared_ptr<std::vector<uint8_t>> second = GlyphCoverage(w, h);
    std::fill(second->begin(), second->begin() + second->size() / 2, uint8_t(255));
    c.r->FillCoverage(SamplesOf(second, w, h), 0, 255, 60.37, 60.61, 6, 8);
    c.r->Finish();
    together.assign(c.frame.get_Data(), c.frame.get_Data() + 120 * 120 * 4);
    first = GlyphCoverage(w, h);
    draws.push_back([second](NSPictor::IPictorRenderer* r) {
      r->FillCoverage(SamplesOf(second, w, h), 0, 255, 60.37, 60.61, 6, 8);
    });
  }
  // Each drawn alone on white, in places of their own: the darkest of them is the page.
  std::vector<uint8_t> alone(together.size(), 255);
  for (const auto& draw : draws) {
    const std::vector<uint8_t> one = Drawn(120, draw);
    for (size_t i = 0; i < one.size(); ++i) alone[i] = std::min(alone[i], one[i]);
  }
  EXPECT_EQ(LargestDifference(together, alone), 0);
}

// Reductions are kept with their samples' owner, within the bound (reduction and samples
// counted), and found only under the matrix they were made for.
TEST(KeptCoverage, KeepsWithinTheBoundAndHoldsTheSamples) {
  const auto samples = std::make_shared<std::vector<uint8_t>>(1000, 255);
  const NSPictor::CoverageSamples coverage{samples, samples->data(), 40, 25};
  cairo_surface_t* reduced = cairo_image_surface_create(CAIRO_FORMAT_A8, 10, 10);  // 120 bytes
  {
    NSPictor::CKeptCoverage kept(5000);
    NSPictor::CKeptCoverage::Key key{samples->data(), 0.25, 0, 0, 0.4};
    EXPECT_TRUE(kept.Keep(key, coverage, reduced));
    EXPECT_FALSE(kept.Keep(key, coverage, reduced));  // kept already
    EXPECT_EQ(kept.Find(key), reduced);
    EXPECT_EQ(kept.Bytes(), 1120u);
    EXPECT_EQ(samples.use_count(), 3);  // ours, the coverage's and the cache's
    for (const double other : {0.26, -0.25}) {
      NSPictor::CKeptCoverage::Key moved = key;
      moved.xx = other;
      EXPECT_EQ(kept.Find(moved), nullptr);
    }
    int more = 0;
    for (int i = 1; i < 10; ++i) {
      key.yy = 0.4 + i;
      more += kept.Keep(key, coverage, reduced) ? 1 : 0;
    }
    EXPECT_EQ(more, 3);  // four entries of 1120 bytes fit in 5000
    EXPECT_LE(kept.Bytes(), 5000u);
  }
  EXPECT_EQ(samples.use_count(), 2);
  cairo_surface_destroy(reduced);
}

// Coverage fills gather into one fill, which never shows: a fill drawn between two of them
// lies over the first and under the second, and a clear drops what waits.
TEST(RasterRenderer, CoverageFillsKeepTheirPlaceAmongOtherDrawing) {
  const int w = 48, h = 64;
  const std::shared_ptr<std::vector<uint8_t>> cover = GlyphCoverage(w, h);
  auto draw = [&](NSPictor::IPictorRenderer* r, bool asPictures) {
    auto glyph = [&](long colour, double x) {
      if (asPictures)
        DrawCoveragePicture(r, *cover, w, h, colour, 255, x, 10, 24, 32);
      else
        r->FillCoverage(SamplesOf(cover, w, h), colour, 255, x, 10, 24, 32);
    };
    glyph(0x000000, 10);
    r->put_BrushColor1(0x0000FF);
    r->BeginCommand(c_nPathType);
    r->PathCommandMoveTo(20, 0);
    r->PathCommandLineTo(50, 0);
    r->PathCommandLineTo(50, 60);
    r->PathCommandLineTo(20, 60);
    r->PathCommandClose();
    r->DrawPath(c_nWindingFillMode);
    r->EndCommand(c_nPathType);
    glyph(0xFF0000, 30);
  };
  const std::vector<uint8_t> pictures =
      Drawn(80, [&](NSPictor::IPictorRenderer* r) { draw(r, true); });
  const std::vector<uint8_t> filled =
      Drawn(80, [&](NSPictor::IPictorRenderer* r) { draw(r, false); });
  EXPECT_LE(LargestDifference(pictures, filled), 2);
  const std::vector<uint8_t> cleared = Drawn(80, [&](NSPictor::IPictorRenderer* r) {
    r->FillCoverage(SamplesOf(cover, w, h), 0, 255, 10, 10, 24, 32);
    r->Clear(0xFFFFFF, 255);
  });
  EXPECT_EQ(cleared, std::vector<uint8_t>(cleared.size(), 255));
}

// A run composes its pieces at their places; where two overlap it holds what cairo gives
// painting one over the other. It takes only its own paint, and no more than its bounds.
TEST(CoverageRun, ComposesPiecesAsPaintedOneOverTheOther) {
  auto square = [](int side, uint8_t value) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, side, side);
    cairo_surface_flush(s);
    for (int y = 0; y < side; ++y)
      std::memset(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s), value,
                  size_t(side));
    cairo_surface_mark_dirty(s);
    return s;
  };
  cairo_surface_t* a = square(4, 128);
  cairo_surface_t* b = square(4, 200);
  const NSPictor::CCoverageRun::Paint black{0, 255, CAIRO_OPERATOR_OVER};
  NSPictor::CCoverageRun run;
  run.Add(black, a, 10, 20);
  ASSERT_TRUE(run.Accepts(black, b, 12, 22));
  run.Add(black, b, 12, 22);
  EXPECT_FALSE(run.Accepts({0xFF, 255, CAIRO_OPERATOR_OVER}, b, 12, 22));
  EXPECT_FALSE(run.Accepts({0, 128, CAIRO_OPERATOR_OVER}, b, 12, 22));
  EXPECT_FALSE(run.Accepts(black, b, 310, 320));  // a box past kMaxPixels
  int x = 0, y = 0;
  cairo_surface_t* composed = run.Compose(&x, &y);
  ASSERT_NE(composed, nullptr);
  EXPECT_TRUE(run.Empty());
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  ASSERT_EQ(cairo_image_surface_get_width(composed), 6);
  // cairo painting b over a at the same places.
  cairo_surface_t* painted = cairo_image_surface_create(CAIRO_FORMAT_A8, 6, 6);
  cairo_t* cr = cairo_create(painted);
  cairo_set_source_surface(cr, a, 0, 0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, b, 2, 2);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(painted);
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 6; ++col)
      EXPECT_EQ(cairo_image_surface_get_data(
                    composed)[row * cairo_image_surface_get_stride(composed) + col],
                cairo_image_surface_get_data(
                    painted)[row * cairo_image_surface_get_stride(painted) + col])
          << col << ", " << row;
  for (cairo_surface_t* s : {a, b, composed, painted}) cairo_surface_destroy(s);
}

// A tile of one cell (side `side`, its copies `step` apart both ways, the pattern's origin
// at `origin`) drawn from copy (first, first) by `cell` and filled over the whole page of
// `page` pixels a side.
void FillWithTile(Canvas& c, double origin, double step, double side, int first,
                  const std::function<void()>& cell, int page = 100) {
  NSPictor::TileInfo info;
  const double at = origin + first * step;
  info.box[0] = info.box[1] = at;
  info.box[2] = info.box[3] = at + side;
  info.stepX[0] = info.stepY[1] = step;
  info.origin[0] = info.origin[1] = origin;
  info.x0 = info.y0 = first;
  info.x1 = info.y1 = int(page / step) + 1;
  ASSERT_EQ(c.r->BeginTile(info), 0);
  c.r->put_BrushColor1(0x0000FF);
  cell();
  ASSERT_EQ(c.r->EndTile(), 0);
  c.r->put_BrushType(NSPictor::c_BrushTypeTile);
  c.FillRect(0, 0, page, page);
}

// A page of more pixels than a band of copies holds is laid out band after band: every
// pixel, on the rows where bands meet too, shows the cell's copy it lies in (a column and a
// row of each 7-pixel cell red, the rest white).
TEST(RasterRenderer, TileCopiesLaidOutInBandsShowEveryCopyWhole) {
  constexpr int kPage = 700;  // 490,000 pixels: two bands
  static_assert(uint64_t(kPage) * kPage > NSPictor::IPictorRenderer::kMaxTileBandPixels, "");
  Canvas c(kPage);
  FillWithTile(c, 0, 7, 7, 0, [&] {
    c.FillRect(2, 0, 1, 7);
    c.FillRect(0, 3, 7, 1);
  }, kPage);
  c.r->Finish();
  int wrong = 0;
  for (int y = 0; y < kPage; ++y)
    for (int x = 0; x < kPage; ++x)
      wrong += c.At(x, y) != (x % 7 == 2 || y % 7 == 3 ? kRed : kWhite);
  EXPECT_EQ(wrong, 0);
}

// Copies of a cell whose steps are no whole number of pixels, the first copy drawn being
// off the origin's place within a pixel: every copy shows the cell's one-pixel line whole on
// one column, as the origin's copy would, at the pixel its own place falls in. Copies a
// whole number of pixels apart keep that distance though the step carries a rounding error.
TEST(RasterRenderer, TileCopiesShowTheCellAsTheOriginsCopyWould) {
  {
    Canvas c;
    const double step = 10.75;
    FillWithTile(c, 0, step, 10, 1, [&] { c.FillRect(step + 2, step, 1, 10); });
    for (int i = 1; i * step + 3 < 100; ++i) {
      const int line = int(i * step) + 2;
      SCOPED_TRACE(i);
      EXPECT_EQ(c.At(line, 15), kRed);
      EXPECT_EQ(c.At(line - 1, 15), kWhite);
      EXPECT_EQ(c.At(line + 1, 15), kWhite);
    }
  }
  {
    Canvas c;
    const double step = 10 - 1e-9;
    FillWithTile(c, 0, step, step, 0, [&] { c.FillRect(0, 0, 1, step); });
    for (int k = 1; k < 10; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(c.At(10 * k, 5), kRed);
      EXPECT_EQ(c.At(10 * k - 1, 5), kWhite);
    }
  }
}

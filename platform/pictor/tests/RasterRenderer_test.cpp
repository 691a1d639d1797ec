#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "pictor/BgraFrame.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "pictor/PictorRenderer.h"

#include <kel_test/RunCommand.h>

namespace {

// A 100 x 100 pixel frame over 100 x 100 millimetres, cleared white.
struct Canvas {
  CBgraFrame frame;
  const NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> r{NSPictor::Create()};
  explicit Canvas(int size = 100) {
    frame.put_Width(size);
    frame.put_Height(size);
    frame.put_Stride(4 * size);
    frame.put_Data(new uint8_t[size_t(size) * size * 4]);
    r->put_Width(size);
    r->put_Height(size);
    EXPECT_TRUE(r->CreateFromBgraFrame(&frame));
    r->Clear(0xFFFFFF, 255);
  }
  // Blue, green, red, alpha of one pixel.
  uint32_t At(int x, int y) {
    r->Finish();
    const uint8_t* p = frame.get_Data() + (size_t(y) * frame.get_Width() + x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  void Rect(double x, double y, double w, double h) {
    r->PathCommandMoveTo(x, y);
    r->PathCommandLineTo(x + w, y);
    r->PathCommandLineTo(x + w, y + h);
    r->PathCommandLineTo(x, y + h);
    r->PathCommandClose();
  }
  // One rectangle filled with the current brush as a path of its own.
  void FillRect(double x, double y, double w, double h) {
    r->BeginCommand(c_nPathType);
    Rect(x, y, w, h);
    r->DrawPath(c_nWindingFillMode);
    r->EndCommand(c_nPathType);
  }
};

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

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
  EXPECT_EQ(c.At(18, 60), 0u);   // the square cap of the first dash
  EXPECT_EQ(c.At(16, 60), kWhite);
  EXPECT_EQ(c.At(25, 60), 0u);   // inside the first dash
  EXPECT_EQ(c.At(40, 60), 0u);   // the third dash starts at 40
  EXPECT_EQ(c.At(31, 60), 0u);   // square caps reach 2 into the gap at 30..40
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

TEST(RasterRenderer, ImagesKeepTheirOrientationAndAlpha) {
  Canvas c;
  // 2 x 2, bottom-up rows: the top row red then transparent, the bottom row blue twice.
  auto* pixels = new uint8_t[16];
  const uint8_t rows[16] = {255, 0, 0, 255, 255, 0, 0, 255,   // bottom: blue, blue
                            0, 0, 255, 255, 0, 0, 0, 0};      // top: red, transparent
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
    ASSERT_EQ(std::sscanf(judged.output.c_str(), "%u %u %u", &red, &green, &blue), 3) << judged.output;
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

// The raster renderer at the edges of geometry: singular matrices (nothing drawn under them,
// nothing disturbed after them) and shapes reaching far past the device (cairo's fixed
// point must never see such coordinates whole), judged against the shapes' own geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pictor/Image.h"
#include "RasterCanvas.h"

namespace {

using pictor_test::Canvas;

constexpr int kSide = 100;

// How far the frame lies below white, in whole pixels (green channel).
double Ink(Canvas& c) {
  c.r->Finish();
  double ink = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) ink += (255 - c.Green(x, y)) / 255.0;
  return ink;
}

int DarkPixels(Canvas& c) {
  c.r->Finish();
  int dark = 0;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) dark += c.Green(x, y) < 128;
  return dark;
}

void Fill(Canvas& c, const std::vector<std::array<double, 2>>& points, long flags = c_nWindingFillMode) {
  c.r->BeginCommand(c_nPathType);
  for (size_t i = 0; i < points.size(); ++i)
    (i == 0 ? c.r->PathCommandMoveTo(points[i][0], points[i][1])
            : c.r->PathCommandLineTo(points[i][0], points[i][1]));
  c.r->PathCommandClose();
  c.r->DrawPath(flags);
  c.r->EndCommand(c_nPathType);
}

// Every kind of drawing under a singular matrix paints nothing: fills, strokes, clips (which
// clip everything away), text and pictures; a matrix given afterwards draws as usual.
TEST(RasterEdgeGeometry, NothingIsDrawnUnderASingularMatrix) {
  const double kSingular[][6] = {
      {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0}, {0, 0, 0, 0, 30, 30},
      {2, 4, 1, 2, 10, 10}};
  Aggplus::CImage picture;
  std::vector<uint8_t> black(4 * 4 * 4, 0);
  for (size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  picture.Create(black.data(), 4, 4, 16, true);
  const std::function<void(Canvas&)> kDrawings[] = {
      [](Canvas& c) { c.FillRect(0, 0, 35, 35); },
      [](Canvas& c) {
        c.r->put_PenSize(5);
        c.r->BeginCommand(c_nPathType);
        c.Rect(5, 5, 30, 30);
        c.r->DrawPath(c_nStroke);
        c.r->EndCommand(c_nPathType);
      },
      [&picture](Canvas& c) { c.r->DrawImage(&picture, 0, 0, 35, 35); },
      [](Canvas& c) {
        c.r->put_FontPath(L"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
        c.r->put_FontSize(60);
        c.r->CommandDrawText(L"HH", 0, 30, 0, 0);
      },
  };
  for (const auto& m : kSingular) {
    for (size_t d = 0; d < std::size(kDrawings); ++d) {
      SCOPED_TRACE("matrix " + std::to_string(m[0]) + " " + std::to_string(m[1]) + " " +
                   std::to_string(m[2]) + " " + std::to_string(m[3]) + ", drawing " +
                   std::to_string(d));
      Canvas c(kSide);
      // A drawing before under another matrix, away from where it would land again.
      c.r->SetTransform(2, 0, 0, 2, 50, 50);
      c.r->put_BrushColor1(0x00FF00);  // green: not dark
      c.FillRect(0, 0, 5, 5);
      c.r->put_BrushColor1(0);
      c.r->SetTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
      kDrawings[d](c);
      c.r->ResetTransform();
      EXPECT_EQ(DarkPixels(c), 0);
    }
    SCOPED_TRACE("a clip under it clips everything away");
    Canvas c(kSide);
    c.r->SetTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    c.r->BeginCommand(c_nClipType);
    c.Rect(0, 0, 100, 100);
    c.r->EndCommand(c_nClipType);
    c.r->ResetTransform();
    c.FillAll();
    EXPECT_EQ(DarkPixels(c), 0);
    c.r->BeginCommand(c_nResetClipType);
    c.r->EndCommand(c_nResetClipType);
    c.FillRect(10, 10, 20, 20);
    EXPECT_EQ(DarkPixels(c), 400);
  }
}

// A point's side of the line through a and b, in device pixels.
double Side(const std::array<double, 2>& a, const std::array<double, 2>& b, double x, double y) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  return (dx * (y - a[1]) - dy * (x - a[0])) / std::hypot(dx, dy);
}

// Pixels whose centre lies a pixel or more inside (outside) the polygon and are not dark
// (are dark); the polygon's corners in device pixels, given round one way.
int WrongPixels(Canvas& c, const std::vector<std::array<double, 2>>& polygon) {
  c.r->Finish();
  int wrong = 0;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      double nearest = HUGE_VAL;
      bool inside = true;
      for (size_t i = 0; i < polygon.size(); ++i) {
        const double s = Side(polygon[i], polygon[(i + 1) % polygon.size()], x + 0.5, y + 0.5);
        inside = inside && s > 0;
        nearest = std::min(nearest, std::fabs(s));
      }
      if (nearest < 1) continue;
      wrong += inside != (c.Green(x, y) < 128);
    }
  }
  return wrong;
}

// Polygons (each side crossing the page or passing by it) whose corners lie from 2^15 to
// 2^31 pixels away cover exactly what they cover, filled or as a clip, whole or after a
// matrix that takes them out there; the same holds at the scale of a 600 dpi page.
TEST(RasterEdgeGeometry, ShapesReachingFarPastTheDeviceCoverWhatTheyCover) {
  using Polygon = std::vector<std::array<double, 2>>;
  const struct {
    const char* name;
    Polygon polygon;
  } kShapes[] = {
      {"4-segment triangle reaching 100,000 px", {{0, 0}, {0, 100}, {100000, 50}}},
      {"page-covering square of 1e7", {{-1e7, -1e7}, {-1e7, 1e7}, {1e7, 1e7}, {1e7, -1e7}}},
      {"triangle of 1e7", {{0, 0}, {0, 1e7}, {1e7, 0}}},
      {"triangle of 1e7 the other way", {{100, 100}, {100 - 1e7, 100}, {100, 100 - 1e7}}},
      {"slanted far edges", {{-3e8, 10}, {50, 2e9}, {4e8, 90}}},
      {"past 2^31", {{-3e9, -5}, {20, 3e9}, {3e9, 60}}},
      {"far corners, sides off the page", {{-1e8, -1e8}, {-1e8 + 1, -1e8}, {30, 30}}},
  };
  for (const auto& shape : kShapes) {
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(std::string(shape.name) + (way == 0   ? ", filled"
                                              : way == 1 ? ", as a clip"
                                                         : ", through a matrix"));
      Canvas c(kSide);
      if (way == 0) {
        Fill(c, shape.polygon);
      } else if (way == 1) {
        c.r->BeginCommand(c_nClipType);
        c.r->BeginCommand(c_nPathType);
        for (size_t i = 0; i < shape.polygon.size(); ++i)
          (i == 0 ? c.r->PathCommandMoveTo(shape.polygon[i][0], shape.polygon[i][1])
                  : c.r->PathCommandLineTo(shape.polygon[i][0], shape.polygon[i][1]));
        c.r->PathCommandClose();
        c.r->EndCommand(c_nPathType);
        c.r->EndCommand(c_nClipType);
        c.FillAll();
      } else {
        // A 600 dpi page's scale: the points given in thousandths.
        Polygon small;
        for (const auto& p : shape.polygon) small.push_back({p[0] / 1000, p[1] / 1000});
        c.r->SetTransform(1000, 0, 0, 1000, 0, 0);
        Fill(c, small);
        c.r->ResetTransform();
      }
      Polygon around = shape.polygon;
      // The test wants the corners counter-clockwise on the y-down page.
      if (Side(around[0], around[1], around[2][0], around[2][1]) < 0) std::reverse(around.begin(), around.end());
      EXPECT_EQ(WrongPixels(c, around), 0);
    }
  }
}

// Strokes of lines running far off the page: a wide line, a dashed line whose dashes stay in
// step (the part off the page is as long as it was), and a curve far out.
TEST(RasterEdgeGeometry, StrokesReachingFarPastTheDeviceDrawWhatTheyDraw) {
  const double kStarts[] = {-1e4, -1e5, -3e7, -2e9};
  for (double start : kStarts) {
    SCOPED_TRACE("from " + std::to_string(start));
    for (bool dashed : {false, true}) {
      Canvas c(kSide);
      c.r->put_PenSize(10);
      if (dashed) {
        double dashes[] = {10, 10};
        c.r->PenDashPattern(dashes, 2);
        c.r->put_PenDashStyle(c_DashStyleCustom);
      }
      c.r->BeginCommand(c_nPathType);
      c.r->PathCommandMoveTo(start, 50);
      c.r->PathCommandLineTo(-start, 50);
      c.r->DrawPath(c_nStroke);
      c.r->EndCommand(c_nPathType);
      c.r->Finish();
      int wrong = 0;
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          if (y == 44 || y == 45 || y == 54 || y == 55) continue;
          const double along = std::fmod(x + 0.5 - start, 20);
          if (dashed && (along < 1 || std::fabs(along - 10) < 1 || along > 19)) continue;
          const bool ink = y >= 45 && y < 55 && (!dashed || along < 10);
          wrong += ink != (c.Green(x, y) < 128);
        }
      }
      EXPECT_EQ(wrong, 0) << (dashed ? "dashed" : "solid");
    }
  }
}

// The length of a cubic curve: a fine polyline's.
double CurveLength(const double x[4], const double y[4]) {
  double length = 0, px = x[0], py = y[0];
  constexpr int kSteps = 1 << 20;
  for (int i = 1; i <= kSteps; ++i) {
    const double t = double(i) / kSteps, u = 1 - t;
    const double cx =
        u * u * u * x[0] + 3 * u * u * t * x[1] + 3 * u * t * t * x[2] + t * t * t * x[3];
    const double cy =
        u * u * u * y[0] + 3 * u * u * t * y[1] + 3 * u * t * t * y[2] + t * t * t * y[3];
    length += std::hypot(cx - px, cy - py);
    px = cx, py = cy;
  }
  return length;
}

// A dashed path that leaves the page along a line, turns on a curve 10,000 to 40,000 pixels
// out and comes back: its dashes on the page lie where the length run so far puts them,
// the curve's length measured to a fraction of a pixel (it was taken 5 % long once).
TEST(RasterEdgeGeometry, DashesAfterAFarCurveStayInStep) {
  const struct {
    double c1x, c1y, c2x, c2y;
  } curves[] = {{-40000, 20000, -40000, 3000},
                {-30000, 20000, -40000, -15000},
                {-40000, 50, -40000, 60},
                {-25000, 20000, -40000, -20000}};
  for (const auto& k : curves) {
    SCOPED_TRACE(std::to_string(k.c1x) + " " + std::to_string(k.c1y));
    const double x[4] = {-10000, k.c1x, k.c2x, -10000}, y[4] = {50, k.c1y, k.c2y, 60};
    const double before = 10010 + CurveLength(x, y) + 10010;  // to the point (10, 60)
    Canvas c(kSide);
    c.r->put_PenSize(2);
    double dashes[] = {6, 4};
    c.r->PenDashPattern(dashes, 2);
    c.r->put_PenDashStyle(c_DashStyleCustom);
    c.r->BeginCommand(c_nPathType);
    c.r->PathCommandMoveTo(10, 50);
    c.r->PathCommandLineTo(-10000, 50);
    c.r->PathCommandCurveTo(k.c1x, k.c1y, k.c2x, k.c2y, -10000, 60);
    c.r->PathCommandLineTo(10, 60);
    c.r->PathCommandLineTo(90, 60);
    c.r->DrawPath(c_nStroke);
    c.r->EndCommand(c_nPathType);
    c.r->Finish();
    int wrong = 0;
    for (int px = 12; px < 88; ++px) {
      const double along = std::fmod(before + px + 0.5 - 10, 10);
      if (along < 1 || std::fabs(along - 6) < 1 || along > 9) continue;  // a dash's edge
      for (int py : {59, 60}) wrong += (along < 6) != (c.Green(px, py) < 128);
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A pen wider than the page is far from it covers the page: 12,000 pixels wide on a line
// 5,000 pixels off (the pen's reach was cut at 4,096 pixels and the page stayed white), and
// 3,000,000 wide on a line 1,000,000 off.
TEST(RasterEdgeGeometry, WidePensFarOffThePageCoverIt) {
  const struct { double width, off; } pens[] = {{12000, 5000}, {3e6, 1e6}};
  for (const auto& pen : pens) {
    SCOPED_TRACE(pen.width);
    Canvas c(kSide);
    c.r->put_PenSize(pen.width);
    c.r->BeginCommand(c_nPathType);
    c.r->PathCommandMoveTo(-pen.off, -1000);
    c.r->PathCommandLineTo(-pen.off, kSide + 1000);
    c.r->DrawPath(c_nStroke);
    c.r->EndCommand(c_nPathType);
    EXPECT_EQ(DarkPixels(c), kSide * kSide);
  }
}

// A dashed curve under a pen far wider than its bend covers the page as the curve undashed
// does, whether one dash runs all along it or the dashes end inside it (the curve was cut
// into short lines whose outline wound back on itself, and the page stayed almost white).
TEST(RasterEdgeGeometry, DashedCurvesUnderPensWiderThanTheirBendCoverThePage) {
  const std::vector<double> patterns[] = {{}, {50000, 5}, {200, 100}};
  for (std::vector<double> dashes : patterns) {
    SCOPED_TRACE(dashes.empty() ? 0 : dashes[0]);
    Canvas c(kSide);
    c.r->put_PenSize(1500);
    if (!dashes.empty()) {
      c.r->PenDashPattern(dashes.data(), long(dashes.size()));
      c.r->put_PenDashStyle(c_DashStyleCustom);
    }
    c.r->BeginCommand(c_nPathType);
    c.r->PathCommandMoveTo(50, -5);
    c.r->PathCommandCurveTo(25, -500, 150, -500, 75, -10);
    c.r->DrawPath(c_nStroke);
    c.r->EndCommand(c_nPathType);
    EXPECT_EQ(DarkPixels(c), kSide * kSide);
  }
}

// A picture stretched from far off the page over it shows the sample that covers the page:
// of two by two samples, the bottom right one, black (the others white).
TEST(RasterEdgeGeometry, PicturesReachingFarPastTheDeviceShowWhereTheyCover) {
  std::vector<uint8_t> samples(4 * 2 * 2, 255);
  std::fill(samples.begin() + 12, samples.begin() + 15, 0);
  for (double far : {3e4, 1e6, 3e7, 4e8}) {
    SCOPED_TRACE(far);
    Aggplus::CImage picture;
    picture.Create(samples.data(), 2, 2, 8, true);
    Canvas c(kSide);
    c.r->DrawImage(&picture, -far, -far, 2 * far, 2 * far);
    EXPECT_EQ(DarkPixels(c), kSide * kSide);
  }
}

// Glyphs of a long line of text running far past the page still draw the part on the page,
// at a size drawn from kept coverage and at one drawn by cairo's glyph cache.
TEST(RasterEdgeGeometry, TextRunningFarPastTheDeviceDrawsThePartOnIt) {
  for (double size : {4.0, 20.0}) {
    SCOPED_TRACE(size);
    Canvas c(kSide);
    c.r->put_FontPath(L"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    c.r->put_FontSize(size * 72 / 25.4);
    for (int i = 0; i < 12000; ++i)
      c.r->CommandDrawText(L"H", 0.7 * size * (i - 6000), 60, 0, 0);
    Canvas one(kSide);
    one.r->put_FontPath(L"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    one.r->put_FontSize(size * 72 / 25.4);
    for (int i = 0; i < 12000; ++i) {
      const double x = 0.7 * size * (i - 6000);
      if (x > -2 * size && x < kSide + size) one.r->CommandDrawText(L"H", x, 60, 0, 0);
    }
    const double ink = Ink(one);
    EXPECT_GT(ink, 50);
    EXPECT_NEAR(Ink(c), ink, ink / 50);
  }
}

}  // namespace

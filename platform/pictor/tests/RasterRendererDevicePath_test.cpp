// Paths long enough for the renderer to keep them in device pixels and fill them in bands,
// against cairo drawing the same path whole under the same matrix.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../src/RasterBandedFill_p.h"
#include "RasterCanvas.h"

namespace {

using pictor_test::Canvas;

constexpr int kSide = 200;
// Rotated, scaled and moved: user units to the page's pixels (one a millimetre).
const cairo_matrix_t kTransform = {1.9 * 0.8, 1.9 * 0.6, -1.7 * 0.6, 1.7 * 0.8, 95, 8};

// The drawing calls both sides make: `line`, `curve` and `arc` (x, y, w, h, start and sweep
// in degrees) in user units.
struct PathSink {
  std::function<void(double, double)> move, line;
  std::function<void(const double*)> curve, arc;
  std::function<void()> close;
};

// A wavy ring of more lines than a path cairo fills whole, with curves and an arc in it,
// and a hole the other way round.
void LongPath(const PathSink& sink) {
  const int segments = int(NSPictor::raster::kBandedFillSegments) + 4000;
  for (int i = 0; i <= segments; ++i) {
    const double a = 2 * M_PI * i / segments, r = 45 + 5 * std::sin(300 * a);
    (i == 0 ? sink.move : sink.line)(50 + r * std::cos(a), 50 + r * std::sin(a));
    if (i == segments / 2) {
      const double c[6] = {20, 120, -20, 60, 50 + r * std::cos(a), 50 + r * std::sin(a)};
      sink.curve(c);
    }
  }
  const double arc[6] = {60, 40, 30, 20, 0, 270};
  sink.arc(arc);
  sink.close();
  sink.move(50, 30);
  sink.line(30, 50);
  sink.line(50, 70);
  sink.line(70, 50);
  sink.close();
}

PathSink RendererSink(NSPictor::IPictorRenderer* r) {
  return {[r](double x, double y) { r->PathCommandMoveTo(x, y); },
          [r](double x, double y) { r->PathCommandLineTo(x, y); },
          [r](const double* c) { r->PathCommandCurveTo(c[0], c[1], c[2], c[3], c[4], c[5]); },
          [r](const double* a) { r->PathCommandArcTo(a[0], a[1], a[2], a[3], a[4], a[5]); },
          [r] { r->PathCommandClose(); }};
}

PathSink CairoSink(cairo_t* cr) {
  return {[cr](double x, double y) { cairo_move_to(cr, x, y); },
          [cr](double x, double y) { cairo_line_to(cr, x, y); },
          [cr](const double* c) { cairo_curve_to(cr, c[0], c[1], c[2], c[3], c[4], c[5]); },
          [cr](const double* a) {
            cairo_save(cr);
            cairo_translate(cr, a[0] + a[2] / 2, a[1] + a[3] / 2);
            cairo_scale(cr, a[2] / 2, a[3] / 2);
            cairo_arc(cr, 0, 0, 1, a[4] * M_PI / 180, (a[4] + a[5]) * M_PI / 180);
            cairo_restore(cr);
          },
          [cr] { cairo_close_path(cr); }};
}

// What the renderer does with the long path in a row, and what cairo does for it.
struct Row {
  const char* name;
  std::function<void(Canvas&)> draw;
  std::function<void(cairo_t*)> reference;
};

// The long path drawn with each of `flags` in turn.
void FillLong(Canvas& c, std::initializer_list<long> flags) {
  c.r->put_BrushColor1(0x996633);
  c.r->put_PenColor(0x2040C0);
  c.r->put_PenSize(1.5);
  c.r->SetTransform(kTransform.xx, kTransform.yx, kTransform.xy, kTransform.yy, kTransform.x0,
                    kTransform.y0);
  c.r->BeginCommand(c_nPathType);
  LongPath(RendererSink(c.r.get()));
  for (long f : flags) c.r->DrawPath(f);
  c.r->EndCommand(c_nPathType);
}

void ReferenceLong(cairo_t* cr, cairo_fill_rule_t rule, bool stroke) {
  cairo_set_matrix(cr, &kTransform);
  LongPath(CairoSink(cr));
  cairo_set_fill_rule(cr, rule);
  cairo_set_source_rgb(cr, 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0);
  cairo_fill_preserve(cr);
  if (stroke) {
    cairo_set_source_rgb(cr, 0xC0 / 255.0, 0x40 / 255.0, 0x20 / 255.0);
    cairo_set_line_width(cr, 1.5);
    cairo_set_miter_limit(cr, 10);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
}

// The page as the renderer makes it: drawn over transparency, white put under at the end.
std::vector<uint8_t> Reference(const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_identity_matrix(cr);
  cairo_reset_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_surface_flush(surface);
  const uint8_t* data = cairo_image_surface_get_data(surface);
  std::vector<uint8_t> bytes(data, data + size_t(kSide) * kSide * 4);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return bytes;
}

TEST(RasterRenderer, LongPathsDrawAsCairoDrawsThemWhole) {
  const Row rows[] = {
      {"fill, nonzero", [](Canvas& c) { FillLong(c, {c_nWindingFillMode}); },
       [](cairo_t* cr) { ReferenceLong(cr, CAIRO_FILL_RULE_WINDING, false); }},
      {"fill, even-odd", [](Canvas& c) { FillLong(c, {c_nEvenOddFillMode}); },
       [](cairo_t* cr) { ReferenceLong(cr, CAIRO_FILL_RULE_EVEN_ODD, false); }},
      {"fill and stroke", [](Canvas& c) { FillLong(c, {c_nWindingFillMode | c_nStroke}); },
       [](cairo_t* cr) { ReferenceLong(cr, CAIRO_FILL_RULE_WINDING, true); }},
      {"filled after a stroke, which leaves the path",
       [](Canvas& c) { FillLong(c, {c_nStroke, c_nWindingFillMode}); },
       [](cairo_t* cr) {
         cairo_set_matrix(cr, &kTransform);
         LongPath(CairoSink(cr));
         cairo_set_source_rgb(cr, 0xC0 / 255.0, 0x40 / 255.0, 0x20 / 255.0);
         cairo_set_line_width(cr, 1.5);
         cairo_stroke(cr);
         LongPath(CairoSink(cr));
         cairo_set_source_rgb(cr, 0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0);
         cairo_fill(cr);
       }},
      {"filled after a tile drawn while it was built",
       [](Canvas& c) {
         c.r->SetTransform(kTransform.xx, kTransform.yx, kTransform.xy, kTransform.yy,
                           kTransform.x0, kTransform.y0);
         c.r->BeginCommand(c_nPathType);
         LongPath(RendererSink(c.r.get()));
         NSPictor::TileInfo cell;
         cell.box[2] = cell.box[3] = cell.stepX[0] = cell.stepY[1] = 5;
         cell.x1 = cell.y1 = 1;
         ASSERT_EQ(c.r->BeginTile(cell), 0);
         c.FillRect(0, 0, 2, 2);  // a path of the tile's own
         ASSERT_EQ(c.r->EndTile(), 0);
         c.r->put_BrushColor1(0x996633);
         c.r->DrawPath(c_nWindingFillMode);
         c.r->EndCommand(c_nPathType);
       },
       [](cairo_t* cr) { ReferenceLong(cr, CAIRO_FILL_RULE_WINDING, false); }},
      {"a clip",
       [](Canvas& c) {
         c.r->SetTransform(kTransform.xx, kTransform.yx, kTransform.xy, kTransform.yy,
                           kTransform.x0, kTransform.y0);
         c.r->BeginCommand(c_nClipType);
         c.r->put_ClipMode(c_nClipRegionTypeEvenOdd);
         c.r->BeginCommand(c_nPathType);
         LongPath(RendererSink(c.r.get()));
         c.r->EndCommand(c_nPathType);
         c.r->EndCommand(c_nClipType);
         c.r->ResetTransform();
         c.r->put_BrushColor1(0x008000);
         c.FillAll();
       },
       [](cairo_t* cr) {
         cairo_set_matrix(cr, &kTransform);
         LongPath(CairoSink(cr));
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         cairo_identity_matrix(cr);
         cairo_clip(cr);
         cairo_set_source_rgb(cr, 0, 0x80 / 255.0, 0);
         cairo_paint(cr);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Canvas c(kSide);
    row.draw(c);
    const std::vector<uint8_t> ours = c.Pixels(), theirs = Reference(row.reference);
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
      worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
    EXPECT_LE(worst, 1);
  }
}

// The current point of a long path is where it stands, in user units.
TEST(RasterRenderer, LongPathsKeepTheirCurrentPoint) {
  Canvas c(kSide);
  c.r->SetTransform(kTransform.xx, kTransform.yx, kTransform.xy, kTransform.yy, kTransform.x0,
                    kTransform.y0);
  c.r->BeginCommand(c_nPathType);
  for (int i = 0; i < int(NSPictor::raster::kBandedFillSegments) + 10; ++i)
    c.r->PathCommandLineTo(10 + i % 50, 20 + i % 7);
  c.r->PathCommandLineTo(33.25, 44.5);
  double x = 0, y = 0;
  c.r->PathCommandGetCurrentPoint(&x, &y);
  EXPECT_NEAR(x, 33.25, 1e-9);
  EXPECT_NEAR(y, 44.5, 1e-9);
  c.r->PathCommandClose();
  // The start went through cairo, which keeps 1/256 of a pixel.
  c.r->PathCommandGetCurrentPoint(&x, &y);
  EXPECT_NEAR(x, 10, 0.01);
  EXPECT_NEAR(y, 20, 0.01);
  c.r->EndCommand(c_nPathType);
}

}  // namespace

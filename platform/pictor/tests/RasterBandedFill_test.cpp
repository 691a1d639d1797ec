// Fills in bands against cairo's fill of the whole path, over seeded random paths.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../src/RasterBandedFill_p.h"

namespace {

using NSPictor::raster::CDevicePath;
using NSPictor::raster::DevicePoint;
using NSPictor::raster::FillInBands;

constexpr int kWidth = 160, kHeight = 120;

struct Step {
  enum Kind { kMove, kLine, kCurve, kClose } kind;
  double p[6];
};
using Steps = std::vector<Step>;

void Replay(const Steps& steps, cairo_t* cr) {
  for (const Step& s : steps) {
    if (s.kind == Step::kMove) cairo_move_to(cr, s.p[0], s.p[1]);
    if (s.kind == Step::kLine) cairo_line_to(cr, s.p[0], s.p[1]);
    if (s.kind == Step::kCurve) cairo_curve_to(cr, s.p[0], s.p[1], s.p[2], s.p[3], s.p[4], s.p[5]);
    if (s.kind == Step::kClose) cairo_close_path(cr);
  }
}

void Replay(const Steps& steps, CDevicePath* path) {
  for (const Step& s : steps) {
    const DevicePoint a{s.p[0], s.p[1]}, b{s.p[2], s.p[3]}, c{s.p[4], s.p[5]};
    if (s.kind == Step::kMove) path->MoveTo(a);
    if (s.kind == Step::kLine) path->LineTo(a);
    if (s.kind == Step::kCurve) path->CurveTo(a, b, c);
    if (s.kind == Step::kClose) path->Close();
  }
}

// Subpaths of random lines and curves with points in the box (x0, y0)-(x1, y1), and one
// point in eight up to `far` pixels away from the page when `far` is not 0.
Steps Scribble(unsigned seed, int subpaths, int points, double curveShare, double x0, double y0,
               double x1, double y1, double far = 0) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  const auto point = [&](double* out) {
    const bool away = far > 0 && unit(gen) < 0.125;
    out[0] = away ? (unit(gen) - 0.5) * 2 * far : x0 + unit(gen) * (x1 - x0);
    out[1] = away ? (unit(gen) - 0.5) * 2 * far : y0 + unit(gen) * (y1 - y0);
  };
  Steps steps;
  for (int s = 0; s < subpaths; ++s) {
    Step move{Step::kMove, {}};
    point(move.p);
    steps.push_back(move);
    for (int i = 0; i < points; ++i) {
      Step step{unit(gen) < curveShare ? Step::kCurve : Step::kLine, {}};
      for (int k = 0; k < (step.kind == Step::kCurve ? 3 : 1); ++k) point(step.p + 2 * k);
      steps.push_back(step);
    }
    if (s % 2 == 0) steps.push_back({Step::kClose, {}});
  }
  return steps;
}

// A ring whose radius waves `waves` times around: its two edges cross every band edge many
// times. Drawn as `segments` lines (a second, smaller ring inside it the other way round).
Steps WavyRing(int segments, int waves) {
  Steps steps;
  for (double r : {50.0, -30.0}) {
    for (int i = 0; i <= segments; ++i) {
      const double a = 2 * M_PI * i / segments * (r > 0 ? 1 : -1);
      const double radius = std::fabs(r) + 6 * std::sin(waves * a);
      steps.push_back({i == 0 ? Step::kMove : Step::kLine,
                       {80 + radius * std::cos(a), 60 + radius * std::sin(a)}});
    }
    steps.push_back({Step::kClose, {}});
  }
  return steps;
}

// Teeth down through the page from a comb whose back meanders above it: each tooth begins
// a chunk of the path, after a whole chunk of the meander.
Steps CombAfterWholeChunks() {
  Steps steps{{Step::kMove, {10, -3}}};
  size_t points = 1, i = 0;
  for (double x : {12.0, 50.0, 95.0, 130.0}) {
    const size_t until = points + CDevicePath::kChunkPoints;
    while (points < until || points % CDevicePath::kChunkPoints != 0)
      steps.push_back({Step::kLine, {10 + double(i * 37 % 140), -3.0 - double(i++ % 7) * 4}}), ++points;
    for (const auto& p : {std::pair{x, 140.0}, {x + 15, 140.0}, {x + 15, -3.0}})
      steps.push_back({Step::kLine, {p.first, p.second}}), ++points;
  }
  steps.push_back({Step::kClose, {}});
  return steps;
}

struct Surface {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  Surface() {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  ~Surface() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  std::vector<uint8_t> Bytes() {
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    return {data, data + size_t(cairo_image_surface_get_stride(surface)) * kHeight};
  }
};

enum class Clip { kNone, kRectangle, kCircle };

void Prepare(cairo_t* cr, cairo_fill_rule_t rule, Clip clip) {
  if (clip == Clip::kRectangle) cairo_rectangle(cr, 13.5, 20.25, 107.2, 70.1);
  if (clip == Clip::kCircle) cairo_arc(cr, 70.3, 55.6, 41.7, 0, 2 * M_PI);
  if (clip != Clip::kNone) cairo_clip(cr);
  cairo_set_fill_rule(cr, rule);
  cairo_set_source_rgba(cr, 0.1, 0.3, 0.7, 0.8);
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = a.size() == b.size() ? 0 : 256;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

TEST(BandedFill, MatchesCairosFillOfTheWholePath) {
  const struct {
    const char* name;
    Steps steps;
  } paths[] = {
      {"lines over and beyond the page", Scribble(1, 3, 40, 0, -20, -20, 180, 140)},
      {"lines and curves", Scribble(2, 3, 25, 0.6, -10, -10, 170, 130)},
      {"a wavy ring crossing band edges many times", WavyRing(12000, 40)},
      {"segments right after chunks that stay above the band", CombAfterWholeChunks()},
      {"a path inside one band", Scribble(3, 2, 30, 0.4, 5, 61.2, 150, 62.9)},
      {"huge coordinates", Scribble(4, 3, 30, 0.3, -10, -10, 170, 130, 4e6)},
      // Handed to cairo whole, as before.
      {"coordinates past cairo's range", Scribble(6, 3, 30, 0.3, -10, -10, 170, 130, 5e7)},
  };
  for (const auto& path : paths) {
    CDevicePath device;
    Replay(path.steps, &device);
    for (cairo_fill_rule_t rule : {CAIRO_FILL_RULE_WINDING, CAIRO_FILL_RULE_EVEN_ODD})
      for (Clip clip : {Clip::kNone, Clip::kRectangle, Clip::kCircle})
        for (int rows : {1, 5, 16, 0}) {
          SCOPED_TRACE(std::string(path.name) + ", rule " + std::to_string(rule) + ", clip " +
                       std::to_string(int(clip)) + ", rows " + std::to_string(rows));
          Surface whole, banded;
          Prepare(whole.cr, rule, clip);
          Replay(path.steps, whole.cr);
          cairo_fill(whole.cr);
          Prepare(banded.cr, rule, clip);
          FillInBands(banded.cr, device, rows);
          EXPECT_LE(MaxDifference(whole.Bytes(), banded.Bytes()), 1);
        }
  }
}

// Operators that clear what the path does not cover do so over the whole clip, not only
// over the rows the path reaches.
TEST(BandedFill, UnboundedOperatorsReachTheWholeClip) {
  const Steps steps = Scribble(5, 2, 20, 0.3, 40, 40, 120, 80);
  CDevicePath device;
  Replay(steps, &device);
  Surface whole, banded;
  for (Surface* s : {&whole, &banded}) {
    Prepare(s->cr, CAIRO_FILL_RULE_WINDING, Clip::kRectangle);
    cairo_set_operator(s->cr, CAIRO_OPERATOR_IN);
  }
  Replay(steps, whole.cr);
  cairo_fill(whole.cr);
  FillInBands(banded.cr, device, 7);
  EXPECT_LE(MaxDifference(whole.Bytes(), banded.Bytes()), 1);
}

// The path keeps what cairo keeps: a second move replaces the first, drawing after a close
// starts from the closed subpath's start, and the box bounds every point.
TEST(DevicePath, KeepsMovesAndClosesAsCairoDoes) {
  CDevicePath path;
  path.MoveTo({1, 1});
  path.MoveTo({2, 2});
  path.LineTo({10, 2});
  path.LineTo({10, 10});
  path.Close();
  path.LineTo({2, 12});
  EXPECT_EQ(path.Segments(), 4u);
  ASSERT_EQ(path.Chunks().size(), 1u);
  const CDevicePath::Chunk& chunk = path.Chunks()[0];
  using Op = CDevicePath::Op;
  EXPECT_EQ(chunk.ops, (std::vector<Op>{Op::kMove, Op::kLine, Op::kLine, Op::kClose, Op::kMove,
                                        Op::kLine}));
  EXPECT_EQ(chunk.points[0].x, 2);
  EXPECT_EQ(chunk.points[3].x, 2);  // the move after the close
  EXPECT_EQ(path.CurrentPoint().y, 12);
  double box[4];
  ASSERT_TRUE(path.Bounds(box));
  EXPECT_EQ(box[3], 12);
  EXPECT_FALSE(chunk.plain);
}

}  // namespace

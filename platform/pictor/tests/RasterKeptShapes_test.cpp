// Kept coverage of filled shapes against the same paths filled by cairo where they are placed.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../src/OwnedSurface_p.h"
#include "../src/RasterKeptShapes_p.h"

namespace {

using NSPictor::CKeptShapes;
using NSPictor::KeptShape;
using NSPictor::OwnedSurface;

// A ring and its counter (a unit square's worth, scaled by the matrix), and a stem.
KeptShape Ring(double shift = 0) {
  KeptShape s;
  auto point = [&](double x, double y) {
    s.coords.push_back(x + shift);
    s.coords.push_back(y);
  };
  s.ops = {KeptShape::Op::kMove, KeptShape::Op::kCurve, KeptShape::Op::kCurve,
           KeptShape::Op::kLine, KeptShape::Op::kClose, KeptShape::Op::kMove,
           KeptShape::Op::kLine, KeptShape::Op::kLine, KeptShape::Op::kLine,
           KeptShape::Op::kClose};
  point(0.5, 0), point(0.9, 0), point(1, 0.4), point(1, 0.5), point(1, 0.9), point(0.6, 1),
      point(0.5, 1), point(0.1, 0.5);
  point(0.4, 0.3), point(0.6, 0.3), point(0.6, 0.7), point(0.4, 0.7);
  s.evenOdd = true;
  s.digest = NSPictor::ShapeDigest(s);
  return s;
}

// The shape filled by cairo on a width x height A8 raster under `m`.
std::vector<uint8_t> Filled(const KeptShape& shape, const cairo_matrix_t& m, int width,
                            int height) {
  OwnedSurface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  cairo_t* cr = cairo_create(surface.get());
  cairo_set_matrix(cr, &m);
  size_t at = 0;
  for (KeptShape::Op op : shape.ops) {
    const double* c = shape.coords.data() + at;
    if (op == KeptShape::Op::kMove) cairo_move_to(cr, c[0], c[1]), at += 2;
    if (op == KeptShape::Op::kLine) cairo_line_to(cr, c[0], c[1]), at += 2;
    if (op == KeptShape::Op::kCurve) cairo_curve_to(cr, c[0], c[1], c[2], c[3], c[4], c[5]), at += 6;
    if (op == KeptShape::Op::kClose) cairo_close_path(cr);
  }
  cairo_set_fill_rule(cr, shape.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  std::vector<uint8_t> out(size_t(width) * size_t(height));
  const uint8_t* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out[size_t(y * width + x)] = data[y * stride + x];
  return out;
}

// The placed coverage laid on a width x height raster.
std::vector<uint8_t> Laid(const CKeptShapes::Placed& placed, int width, int height) {
  std::vector<uint8_t> out(size_t(width) * size_t(height));
  cairo_surface_t* c = placed.coverage;
  const int w = cairo_image_surface_get_width(c), h = cairo_image_surface_get_height(c);
  const int stride = cairo_image_surface_get_stride(c);
  const uint8_t* data = cairo_image_surface_get_data(c);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int64_t px = placed.x + x, py = placed.y + y;
      if (px < 0 || py < 0 || px >= width || py >= height) continue;
      out[size_t(py * width + px)] = data[y * stride + x];
    }
  return out;
}

// At every quarter-pixel place the kept coverage is the fill at that place, and a place a
// little off it takes the nearest one's.
TEST(RasterKeptShapes, CoverageIsTheFillAtTheNearestQuarterPixel) {
  CKeptShapes kept(uint64_t(1) << 20, 64);
  const KeptShape ring = Ring();
  for (int px = 0; px < 8; ++px)
    for (int py = 0; py < 8; ++py) {
      const double x = 10 + px / 8.0, y = 12 + py / 8.0;
      const cairo_matrix_t m{20, 0, 3, -22, x, y + 22};
      CKeptShapes::Placed placed;
      ASSERT_TRUE(kept.Find(ring, m, &placed));
      const double qx = std::floor(x * 4 + 0.5) / 4, qy = std::floor(y * 4 + 0.5) / 4;
      const cairo_matrix_t at{20, 0, 3, -22, qx, qy + 22};
      const std::vector<uint8_t> want = Filled(ring, at, 48, 48), got = Laid(placed, 48, 48);
      int worst = 0;
      for (size_t i = 0; i < want.size(); ++i) worst = std::max(worst, std::abs(want[i] - got[i]));
      EXPECT_LE(worst, 1) << px << " " << py;
    }
  // Four phases each way, one size.
  EXPECT_EQ(kept.Made(), 16u);
}

TEST(RasterKeptShapes, ShapesTooLargeSingularOrBeyondNumbersAreNotKept) {
  CKeptShapes kept(uint64_t(1) << 20, 64);
  CKeptShapes::Placed placed;
  EXPECT_FALSE(kept.Find(Ring(), cairo_matrix_t{100, 0, 0, 100, 5, 5}, &placed));
  EXPECT_FALSE(kept.Find(Ring(), cairo_matrix_t{0, 0, 0, 0, 5, 5}, &placed));
  EXPECT_FALSE(kept.Find(Ring(), cairo_matrix_t{10, 0, 0, 10, 1e300, 5}, &placed));
  KeptShape far = Ring();
  far.coords[0] = NAN;
  far.digest = NSPictor::ShapeDigest(far);
  EXPECT_FALSE(kept.Find(far, cairo_matrix_t{10, 0, 0, 10, 5, 5}, &placed));
  EXPECT_FALSE(kept.Find(KeptShape(), cairo_matrix_t{10, 0, 0, 10, 5, 5}, &placed));
  EXPECT_EQ(kept.Entries(), 0u);
}

// Two paths given one digest each get their own coverage: shapes are compared whole.
TEST(RasterKeptShapes, ADigestThatDoesNotMatchItsPathCostsOnlyTheKeptCoverage) {
  CKeptShapes kept(uint64_t(1) << 20, 64);
  KeptShape left = Ring(), right = Ring(1);
  right.digest = left.digest;
  const cairo_matrix_t m{10, 0, 0, 10, 4, 4};
  for (const KeptShape* shape : {&left, &right, &left}) {
    CKeptShapes::Placed placed;
    ASSERT_TRUE(kept.Find(*shape, m, &placed));
    const std::vector<uint8_t> want = Filled(*shape, m, 40, 20), got = Laid(placed, 40, 20);
    EXPECT_EQ(want, got);
  }
}

// A hundred thousand shapes, each once: what is kept stays within the bound.
TEST(RasterKeptShapes, ManyShapesStayWithinTheBound) {
  const uint64_t bound = uint64_t(256) << 10;
  CKeptShapes kept(bound, 64);
  for (int i = 0; i < 100000; ++i) {
    CKeptShapes::Placed placed;
    ASSERT_TRUE(kept.Find(Ring(i * 1e-3), cairo_matrix_t{12, 0, 0, 12, 3, 3}, &placed));
    ASSERT_LE(kept.Bytes(), bound);
    ASSERT_LE(kept.Entries(), CKeptShapes::kMaxEntries);
  }
}

}  // namespace

// The outline of a stroke as a nonzero-filled path: points on either side of each edge of
// the stroke, joins, caps and closed paths, judged by the path's winding number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "content/GfxPath.h"
#include "reader/StrokeOutline.h"

namespace {

using Lectio::StrokeOutline;
using Lectio::StrokeStyle;

// The winding number of the closed subpaths of `path` around (x, y).
int Winding(const GfxPath& path, double x, double y) {
  int winding = 0;
  for (int s = 0; s < path.getNumSubpaths(); ++s) {
    const GfxSubpath& sub = *path.getSubpath(s);
    for (int i = 0; i + 1 < sub.getNumPoints(); ++i) {
      const double x0 = sub.getX(i), y0 = sub.getY(i), x1 = sub.getX(i + 1), y1 = sub.getY(i + 1);
      const double side = (x1 - x0) * (y - y0) - (x - x0) * (y1 - y0);
      if (y0 <= y && y1 > y && side > 0) ++winding;
      if (y0 > y && y1 <= y && side < 0) --winding;
    }
  }
  return winding;
}

GfxPath Polyline(const std::vector<double>& xy, bool closed = false) {
  GfxPath path;
  path.moveTo(xy[0], xy[1]);
  for (size_t i = 2; i + 1 < xy.size(); i += 2) path.lineTo(xy[i], xy[i + 1]);
  if (closed) path.close();
  return path;
}

StrokeStyle Style(double width, int join, int cap, double miterLimit = 10) {
  StrokeStyle style;
  style.width = width;
  style.join = join;
  style.cap = cap;
  style.miterLimit = miterLimit;
  return style;
}

TEST(StrokeOutline, CoversTheStrokeAndNothingElse) {
  const GfxPath line = Polyline({0, 0, 10, 0});
  const GfxPath corner = Polyline({0, 0, 10, 0, 10, 10});
  const GfxPath sharp = Polyline({0, 0, 10, 0, 0, 1});  // about 6 degrees
  const GfxPath square = Polyline({0, 0, 10, 0, 10, 10, 0, 10}, true);
  const struct {
    const char* name;
    const GfxPath& path;
    StrokeStyle style;
    double x, y;
    bool inside;
  } cases[] = {
      {"beside a line, within half the width", line, Style(2, 0, 0), 5, 0.9, true},
      {"beside a line, beyond half the width", line, Style(2, 0, 0), 5, 1.1, false},
      {"past a butt end", line, Style(2, 0, 0), -0.5, 0, false},
      {"past a square end", line, Style(2, 0, 2), -0.9, 0.9, true},
      {"past a round end, inside the disc", line, Style(2, 0, 1), -0.9, 0, true},
      {"past a round end, outside the disc", line, Style(2, 0, 1), -0.9, 0.9, false},
      {"in the tip of a miter", corner, Style(2, 0, 0), 10.9, -0.9, true},
      {"where a bevel cuts the corner", corner, Style(2, 2, 0), 10.9, -0.9, false},
      {"in a round join", corner, Style(2, 1, 0), 10.6, -0.6, true},
      {"outside a round join", corner, Style(2, 1, 0), 10.9, -0.9, false},
      {"inside the turn", corner, Style(2, 0, 0), 9.5, 0.5, true},
      {"a sharp miter within its limit", sharp, Style(2, 0, 0, 100), 14, 0, true},
      {"a sharp miter past its limit is bevelled", sharp, Style(2, 0, 0, 10), 14, 0, false},
      {"the inside of a closed square is not stroked", square, Style(2, 0, 0), 5, 5, false},
      {"a closed square's side", square, Style(2, 0, 0), 0, 5, true},
      {"a closed square's first corner is joined", square, Style(2, 0, 0), -0.9, -0.9, true},
      {"a zero width strokes the thinnest line", line, Style(0, 0, 0), 5, 0.4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outline = StrokeOutline(c.path, c.style);
    EXPECT_EQ(Winding(*outline, c.x, c.y) != 0, c.inside);
  }
}

TEST(StrokeOutline, DegenerateShapesGiveLittleOrNothing) {
  GfxPath point;
  point.moveTo(5, 5);
  point.lineTo(5, 5);
  EXPECT_NE(Winding(*StrokeOutline(point, Style(2, 0, 1)), 5, 5), 0);
  EXPECT_EQ(StrokeOutline(point, Style(2, 0, 0))->getNumSubpaths(), 0);
  // A path turning straight back on itself.
  const auto back = StrokeOutline(Polyline({0, 0, 10, 0, 0, 0}), Style(2, 0, 0));
  EXPECT_NE(Winding(*back, 5, 0.5), 0);
  // A width that is no number strokes the thinnest line.
  EXPECT_NE(Winding(*StrokeOutline(Polyline({0, 0, 10, 0}),
                                   Style(std::numeric_limits<double>::quiet_NaN(), 0, 0)),
                    5, 0.4),
            0);
  EXPECT_EQ(StrokeOutline(Polyline({0, 0, 10, 0}),
                          Style(std::numeric_limits<double>::infinity(), 0, 0))
                ->getNumSubpaths(),
            0);
}

}  // namespace

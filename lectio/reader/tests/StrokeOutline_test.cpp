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

// A point inside or outside a path's stroke outline.
struct WindingCase {
  const char* name;
  const GfxPath& path;
  StrokeStyle style;
  double x, y;
  bool inside;
};

void ExpectInside(const std::vector<WindingCase>& cases) {
  for (const WindingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto outline = StrokeOutline(c.path, c.style);
    EXPECT_EQ(Winding(*outline, c.x, c.y) != 0, c.inside);
  }
}

TEST(StrokeOutline, CoversTheStrokeAndNothingElse) {
  const GfxPath line = Polyline({0, 0, 10, 0});
  const GfxPath corner = Polyline({0, 0, 10, 0, 10, 10});
  const GfxPath sharp = Polyline({0, 0, 10, 0, 0, 1});  // about 6 degrees
  const GfxPath square = Polyline({0, 0, 10, 0, 10, 10, 0, 10}, true);
  ExpectInside({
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
  });
}

StrokeStyle Dashed(std::vector<double> dash, double phase, int cap = 0, double width = 2) {
  StrokeStyle style = Style(width, 0, cap);
  style.dash = std::move(dash);
  style.dashPhase = phase;
  return style;
}

// Dashes outline their "on" stretches only, with caps at each end; each subpath starts the
// pattern again; patterns that cannot be walked stroke solid.
TEST(StrokeOutline, DashesLeaveTheirGapsOut) {
  const GfxPath line = Polyline({0, 0, 40, 0});
  const GfxPath corner = Polyline({0, 0, 10, 0, 10, 10});
  GfxPath two = Polyline({0, 0, 40, 0});
  two.moveTo(0, 10);
  two.lineTo(40, 10);
  const GfxPath square = Polyline({0, 0, 10, 0, 10, 10, 0, 10}, true);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ExpectInside({
      {"in the first dash", line, Dashed({5, 5}, 0), 2, 0, true},
      {"in the first gap", line, Dashed({5, 5}, 0), 7, 0, false},
      {"in the second dash", line, Dashed({5, 5}, 0), 12, 0.9, true},
      {"a phase moves the pattern back", line, Dashed({5, 5}, 3), 1, 0, true},
      {"a phase moves the pattern back, gap", line, Dashed({5, 5}, 3), 3, 0, false},
      {"an odd pattern repeats: its second round starts with a gap", line, Dashed({4}, 0), 6, 0,
       false},
      {"a square cap reaches into the gap", line, Dashed({5, 5}, 0, 2), 5.9, 0, true},
      {"a butt end does not", line, Dashed({5, 5}, 0, 0), 5.1, 0, false},
      {"a dash of length 0 under round caps is a dot", line, Dashed({0, 10}, 0, 1), 10.5, 0.5,
       true},
      {"a dash of length 0 under butt caps is nothing", line, Dashed({0, 10}, 0, 0), 10, 0,
       false},
      {"a dash across a corner is joined there", corner, Dashed({30, 1}, 0), 10.9, -0.9, true},
      {"the second subpath starts the pattern again", two, Dashed({5, 5}, 0), 2, 10, true},
      {"the second subpath's gap", two, Dashed({5, 5}, 0), 7, 10, false},
      {"a closed path's closing side is dashed", square, Dashed({5, 5}, 0), 0, 7, true},
      {"a closed path's closing side has its gaps", square, Dashed({5, 5}, 0), 0, 2, false},
      {"a negative entry strokes solid", line, Dashed({5, -5}, 0), 7, 0, true},
      {"an entry that is no number strokes solid", line, Dashed({5, nan}, 0), 7, 0, true},
      {"nothing but zeros strokes solid", line, Dashed({0, 0}, 0), 7, 0, true},
      {"a phase that is no number starts the pattern", line, Dashed({5, 5}, nan), 7, 0, false},
  });
}

// A pattern far finer than the path is walked only so far: past the bound the stroke is
// outlined whole, in a path of bounded size.
TEST(StrokeOutline, DashesPastTheBoundStrokeSolid) {
  const GfxPath line = Polyline({0, 0, 1e9, 0});
  const auto outline = StrokeOutline(line, Dashed({1e-3, 1e-3}, 0));
  EXPECT_LE(outline->getNumSubpaths(), 4);
  EXPECT_NE(Winding(*outline, 1.5e-3, 0), 0);
  // Within the bound every dash is its own piece.
  EXPECT_EQ(StrokeOutline(Polyline({0, 0, 1000, 0}), Dashed({1, 1}, 0))->getNumSubpaths(), 500);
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

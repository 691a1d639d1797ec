// Shading decomposition: a shading the device does not paint itself becomes
// flat-coloured polygons, split only where neighbouring colours differ by more
// than 1/256. Depth limits and a budget of pieces bound the work.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "content/GfxInterpreter.h"
#include "content/GfxState.h"
#include "content/colour/GfxColorSpace.h"
#include "content/shading/GfxShading.h"

namespace {

// Each level cuts a piece in four, so six levels give at most 4096 pieces from one cell, triangle
// or patch.
constexpr int maxShadingDepth = 6;
constexpr int closeness = 256;  // 1/256 in 16.16 units
constexpr double pi = 3.14159265358979323846;

// The subtraction is done in 64 bits so that components of opposite sign cannot overflow. A
// difference of exactly 256 still counts as close, and with no components any two colours do.
// Closeness does not chain: a near b and b near c leaves a and c up to 512 apart.
bool isClose(const ColorValue& a, const ColorValue& b, int comps) {
  for (int i = 0; i < comps; ++i) {
    if (std::abs(static_cast<int64_t>(a.c[i]) - b.c[i]) > closeness) return false;
  }
  return true;
}

// Clamped so that loops over a ColorValue stay inside its array.
int componentsOf(GfxShading* shading) {
  return std::min(std::max(shading->getColorSpace()->getNComps(), 0), gfxColorMaxComps);
}

}  // namespace

// A rectangle in the function's domain with its corner colours. Callers must keep the corner
// order, since the split hands corners on by index.
struct GfxInterpreter::ShadingCell {
  double x0, y0, x1, y1;
  ColorValue c[4];  // at (x0, y0), (x0, y1), (x1, y0), (x1, y1)
};

// The members of in are the values getColor takes, not finished colours. They are what gets
// interpolated, so a colour function is applied after the interpolation.
struct GfxInterpreter::GouraudVertex {
  double x, y;
  double in[gfxColorMaxComps];
};

// Callers leave a closed path in the state; it is filled and cleared here, so the next piece
// starts empty. This is the one place here where pieces are counted.
void GfxInterpreter::fillPiece(const ColorValue& colour) {
  state_->setFillColor(&colour);
  out_->updateFillColor(state_);
  out_->fill(state_);
  state_->clearPath();
  ++shadingPieces_;
}

// Callers ask this last, after every other reason to stop, so the message appears only when a
// split was really wanted. On false they paint the piece whole, which leaves no hole but lets the
// count run somewhat past the limit.
bool GfxInterpreter::maySplit() {
  if (shadingPieces_ < maxShadingPieces) return true;
  reportShadingBudget();
  return false;
}

// Once per page: the pieces are spent, so shadings are drawn coarser or not at all.
void GfxInterpreter::reportShadingBudget() {
  reportCutOnce(&shadingBudgetReported_,
                "Too many shading pieces - shadings drawn coarser or skipped");
}

// ---- Function-based

void GfxInterpreter::fillFunctionShading(GfxFunctionShading* shading) {
  // The corner colours are sampled once here; each split then adds only the points between them.
  const double* d = shading->getDomain();
  // The domain as x0, y0, x1, y1.
  ShadingCell cell{d[0], d[1], d[2], d[3], {}};
  shading->getColor(d[0], d[1], &cell.c[0]);
  shading->getColor(d[0], d[3], &cell.c[1]);
  shading->getColor(d[2], d[1], &cell.c[2]);
  shading->getColor(d[2], d[3], &cell.c[3]);
  fillFunctionShadingCell(shading, cell, 0);
}

void GfxInterpreter::fillFunctionShadingCell(GfxFunctionShading* shading, const ShadingCell& cell,
                                             int depth) {
  const int comps = componentsOf(shading);
  // The four comparisons run through the corners in index order, so they take in both diagonals
  // and the two sides of constant x.
  const bool uniform = isClose(cell.c[0], cell.c[1], comps) &&
                       isClose(cell.c[1], cell.c[2], comps) &&
                       isClose(cell.c[2], cell.c[3], comps) && isClose(cell.c[3], cell.c[0], comps);
  const double xm = (cell.x0 + cell.x1) / 2, ym = (cell.y0 + cell.y1) / 2;
  // The first cell is split even when its corners agree, because a function may vary inside and
  // still return to the same colour at all four corners.
  if ((uniform && depth > 0) || depth >= maxShadingDepth || !maySplit()) {
    ColorValue colour;
    // A flat cell takes the colour at its centre, not that of a corner.
    shading->getColor(xm, ym, &colour);
    const double* m = shading->getMatrix();
    const double xs[4] = {cell.x0, cell.x1, cell.x1, cell.x0};
    const double ys[4] = {cell.y0, cell.y0, cell.y1, cell.y1};
    for (int i = 0; i < 4; ++i) {
      // Cell coordinates are domain values; the shading's own matrix carries them to user space,
      // where the rectangle may become a parallelogram.
      const double x = m[0] * xs[i] + m[2] * ys[i] + m[4];
      const double y = m[1] * xs[i] + m[3] * ys[i] + m[5];
      if (i == 0) {
        state_->moveTo(x, y);
      } else {
        state_->lineTo(x, y);
      }
    }
    state_->closePath();
    fillPiece(colour);
    return;
  }
  // Five new samples serve all four quarters: the middles of the sides and the centre, each shared
  // by the quarters that meet there.
  ColorValue left, bottom, centre, top, right;
  shading->getColor(cell.x0, ym, &left);
  shading->getColor(xm, cell.y0, &bottom);
  shading->getColor(xm, ym, &centre);
  shading->getColor(xm, cell.y1, &top);
  shading->getColor(cell.x1, ym, &right);
  fillFunctionShadingCell(
      shading, ShadingCell{cell.x0, cell.y0, xm, ym, {cell.c[0], left, bottom, centre}}, depth + 1);
  fillFunctionShadingCell(
      shading, ShadingCell{cell.x0, ym, xm, cell.y1, {left, cell.c[1], centre, top}}, depth + 1);
  fillFunctionShadingCell(shading,
                          ShadingCell{xm, cell.y0, cell.x1, ym, {bottom, centre, cell.c[2], right}},
                          depth + 1);
  fillFunctionShadingCell(
      shading, ShadingCell{xm, ym, cell.x1, cell.y1, {centre, top, right, cell.c[3]}}, depth + 1);
}

// ---- Axial

void GfxInterpreter::fillAxialShading(GfxAxialShading* shading) {
  double xMin, yMin, xMax, yMax;
  state_->getUserClipBBox(&xMin, &yMin, &xMax, &yMax);
  const double* c = shading->getCoords();
  const double x0 = c[0], y0 = c[1], dx = c[2] - c[0], dy = c[3] - c[1];
  // An axis this short has no usable direction. All parameters then stay 0, which avoids dividing
  // by its squared length.
  const bool degenerate = std::fabs(dx) < 1e-4 && std::fabs(dy) < 1e-4;
  double sMin = 0, sMax = 0, tMin = 0, tMax = 0;
  if (!degenerate) {
    const double corners[4][2] = {{xMin, yMin}, {xMin, yMax}, {xMax, yMin}, {xMax, yMax}};
    for (int i = 0; i < 4; ++i) {
      // Projects a clip corner onto the axis, with 0 at its start and 1 at its end. For an axis
      // from x 0 to 100 and a clip from 50 to 300, sMin is 0.5 and sMax 3. The gradient is then
      // sampled over 0.5 to 1 only, and 1 to 3 is left to the extend.
      const double s =
          ((corners[i][0] - x0) * dx + (corners[i][1] - y0) * dy) / (dx * dx + dy * dy);
      if (i == 0 || s < sMin) sMin = s;
      if (i == 0 || s > sMax) sMax = s;
    }
    tMin = std::max(0.0, sMin);
    tMax = std::min(1.0, sMax);
  }
  // The perpendicular to the axis at s, cut by the clip box.
  auto crossLine = [&](double s, double* ends) {
    const double px = x0 + s * dx, py = y0 + s * dy;
    if (degenerate) {
      ends[0] = ends[2] = px;
      ends[1] = ends[3] = py;
    } else if (std::fabs(dx) > std::fabs(dy)) {
      ends[0] = px - dy * (yMin - py) / dx;
      ends[1] = yMin;
      ends[2] = px - dy * (yMax - py) / dx;
      ends[3] = yMax;
    } else {
      ends[0] = xMin;
      ends[1] = py + dx * (px - xMin) / dy;
      ends[2] = xMax;
      ends[3] = py + dx * (px - xMax) / dy;
    }
  };
  auto fillBetween = [&](double sa, double sb, const ColorValue& colour) {
    double a[4], b[4];
    crossLine(sa, a);
    crossLine(sb, b);
    // Both lines list their ends from the same side, so the second is walked backwards; otherwise
    // the strip would cross itself.
    state_->moveTo(a[0], a[1]);
    state_->lineTo(a[2], a[3]);
    state_->lineTo(b[2], b[3]);
    state_->lineTo(b[0], b[1]);
    state_->closePath();
    fillPiece(colour);
  };
  const double t0 = shading->getDomain0(), t1 = shading->getDomain1();
  ColorValue colour;
  // tMin is sMin cut off at 0, so this holds just when the clip reaches back before the axis
  // starts.
  if (shading->getExtend0() && sMin < tMin) {
    shading->getColor(t0, &colour);
    fillBetween(sMin, tMin, colour);
  }
  const int comps = componentsOf(shading);
  constexpr int steps = 256;
  static_assert(steps > 0, "axial steps");
  std::vector<ColorValue> colours(steps);
  for (int k = 0; k < steps; ++k) {
    // Each colour is taken at the middle of its step, hence the 0.5, so a step is not biased
    // towards either end.
    shading->getColor(t0 + (t1 - t0) * (tMin + (k + 0.5) * (tMax - tMin) / steps), &colours[k]);
  }
  double sPrev = tMin;
  int strips = 0;
  for (int k = 0; k < steps;) {
    if (++strips % 101 == 0 && abortCheck_ && abortCheck_(abortCheckData_)) break;
    // Steps are compared with the first colour of the run, not with their neighbour. A slow
    // gradient therefore cannot drift further than the tolerance within one strip.
    int e = k + 1;
    while (e < steps && isClose(colours[e], colours[k], comps)) ++e;
    const double sEnd = tMin + e * (tMax - tMin) / steps;
    fillBetween(sPrev, sEnd, colours[k]);
    // The next strip starts from this very value, so neighbouring strips share an edge.
    sPrev = sEnd;
    k = e;
  }
  if (shading->getExtend1() && sMax > tMax) {
    shading->getColor(t1, &colour);
    fillBetween(tMax, sMax, colour);
  }
}

// ---- Radial

namespace {

struct Circle {
  double x, y, r;
  void at(double q, double* px, double* py) const {
    *px = x + r * std::cos(q);
    *py = y + r * std::sin(q);
  }
};

// The circle as an n-point polygon from angle 0, as one closed subpath.
void addCircle(GfxState* state, const Circle& c, int n, double direction) {
  // The direction is 1 or -1 and decides the winding. Two circles of opposite direction leave a
  // hole where they overlap, which the rings rely on.
  state->moveTo(c.x + c.r, c.y);
  for (int j = 1; j < n; ++j) {
    double x, y;
    c.at(direction * 2 * pi * j / n, &x, &y);
    state->lineTo(x, y);
  }
  state->closePath();
}

// A parameter candidate, or none when its denominator nearly vanishes.
bool candidate(double num, double den, double* s) {
  // On false s is not written, so it may be read only together with the returned flag.
  if (std::fabs(den) <= 1e-6) return false;
  *s = num / den;
  return true;
}

// The two circles of a radial shading, and for circles that do not enclose each other
// the angles of the tangent lines that bound the cone between them.
struct RadialGeometry {
  // Holds both circles and their differences. The angles keep their zeros when the circles are
  // enclosed, since no common tangent lines are used then.
  double x0, y0, r0, x1, y1, r1;
  double dx, dy, dr;
  bool enclosed;
  double theta = 0, alpha = 0;

  explicit RadialGeometry(const double* c)
      : x0(c[0]), y0(c[1]), r0(c[2]), x1(c[3]), y1(c[4]), r1(c[5]) {
    dx = x1 - x0;
    dy = y1 - y0;
    dr = r1 - r0;
    const double d = std::sqrt(dx * dx + dy * dy);
    // One circle lies within the other when the radii differ by at least the distance of the
    // centres. The small tolerance also counts circles that touch from inside, where the tangent
    // angle would be extreme.
    enclosed = d == 0 || (dr != 0 && std::fabs(dr) >= d - 1e-4);
    if (!enclosed) {
      // The ratio is clamped because asin gives NaN outside -1 to 1. With centres 10 apart and
      // radii differing by 5, theta is 30 degrees.
      theta = dr == 0 ? 0 : std::asin(std::max(-1.0, std::min(1.0, dr / d)));
      alpha = std::atan2(dy, dx);
    }
  }
  // Linear in all three values, and it extrapolates outside 0 to 1, which is how the extends are
  // reached.
  Circle at(double s) const { return Circle{x0 + s * dx, y0 + s * dy, r0 + s * dr}; }
};

struct ClipBox {
  double xMin, yMin, xMax, yMax;
};

// Where the circles leave the clip box, as parameters: a..d where an edge point of
// the circles crosses the box's sides, e where the radius reaches the box's diagonal,
// z where it is 0.
struct ExtendCandidates {
  double sa, sb, sc, sd, se = 0, sz = 0;
  bool ha, hb, hc, hd, radii;

  ExtendCandidates(const RadialGeometry& g, const ClipBox& b) {
    // Solves for the circle whose right edge lies on the box's left side, beyond which the circles
    // have left the box. With x0 10, x1 20, both radii 5 and xMin 0, this is (0 - 15) / (25 - 15)
    // = -1.5: the centre is at -5 and the right edge at 0. The other three sides work alike.
    ha = candidate(b.xMin - (g.x0 + g.r0), (g.x1 + g.r1) - (g.x0 + g.r0), &sa);
    hb = candidate(b.xMax - (g.x0 - g.r0), (g.x1 - g.r1) - (g.x0 - g.r0), &sb);
    hc = candidate(b.yMin - (g.y0 + g.r0), (g.y1 + g.r1) - (g.y0 + g.r0), &sc);
    hd = candidate(b.yMax - (g.y0 - g.r0), (g.y1 - g.r1) - (g.y0 - g.r0), &sd);
    radii = std::fabs(g.dr) > 1e-6;
    // With equal radii neither parameter exists; se and sz are then meaningless and radii stays
    // false.
    if (radii) {
      const double diagonal =
          std::sqrt((b.xMax - b.xMin) * (b.xMax - b.xMin) + (b.yMax - b.yMin) * (b.yMax - b.yMin));
      se = (diagonal - g.r0) / g.dr;
      sz = -g.r0 / g.dr;
    }
  }
};

// The first parameter an extended start needs: far enough back to leave the box.
double extendedStart(const RadialGeometry& g, const ExtendCandidates& e) {
  double sMin = 0;
  bool taken = false;
  double s;
  // Circles that move right as s grows leave through the left side when followed backwards, and
  // the other way round. Only candidates below 0 count, as the rest lie inside or after the
  // gradient.
  if ((g.x0 < g.x1 && e.ha && (s = e.sa) < 0) || (g.x0 > g.x1 && e.hb && (s = e.sb) < 0)) {
    sMin = s;
    taken = true;
  }
  // When both directions offer a start, the one further back wins.
  if (((g.y0 < g.y1 && e.hc && (s = e.sc) < 0) || (g.y0 > g.y1 && e.hd && (s = e.sd) < 0)) &&
      (!taken || s < sMin)) {
    sMin = s;
    taken = true;
  }
  // The start must not go back past the point where the radius is 0, because the radius would turn
  // negative there. With radii 5 and 10 that is s = -1, the tip of the cone.
  if (e.radii && e.sz <= 0 && (!taken || e.sz > sMin)) sMin = e.sz;
  return sMin;
}

double extendedEnd(const RadialGeometry& g, const ExtendCandidates& e) {
  double sMax = 1;
  bool taken = false;
  double s;
  // Mirrors extendedStart: circles that move left leave through the left side as s grows, and only
  // candidates above 1 count.
  if ((g.x0 > g.x1 && e.ha && (s = e.sa) > 1) || (g.x0 < g.x1 && e.hb && (s = e.sb) > 1)) {
    sMax = s;
    taken = true;
  }
  // Here the nearer of the two candidates wins, unlike in extendedStart.
  if (((g.y1 < g.y0 && e.hc && (s = e.sc) > 1) || (g.y1 > g.y0 && e.hd && (s = e.sd) > 1)) &&
      (!taken || s < sMax)) {
    sMax = s;
    taken = true;
  }
  if (e.radii && e.se > 1 && (!taken || e.se < sMax)) sMax = e.se;
  return sMax;
}

// Points per circle: about 0.1 device unit of chord error.
int circlePoints(const double* ctm, double r0, double r1) {
  // The largest matrix entry stands in for the scale, which turns the larger radius into an
  // approximate device radius.
  const double h =
      std::max({std::fabs(ctm[0]), std::fabs(ctm[1]), std::fabs(ctm[2]), std::fabs(ctm[3])}) *
      std::max(std::fabs(r0), std::fabs(r1));
  if (h < 1) return 3;
  // A polygon of n points strays from its circle by r * (1 - cos(pi / n)); setting this to 0.1 and
  // solving for n gives the formula. A device radius of 100 gives 70 points. NaN fails the
  // comparison with itself and takes the upper limit of 200.
  const double points = std::floor(pi / std::acos(1 - 0.1 / h));
  return points > 200 || !(points == points) ? 200 : std::max(3, static_cast<int>(points));
}

// The band between circles a and b: a ring for enclosed circles, else the two halves
// of the cone's section between the tangent lines.
void addRadialBand(GfxState* state, const RadialGeometry& g, const Circle& a, const Circle& b,
                   int n) {
  // The opposite directions cancel inside the smaller circle, which leaves the ring between the
  // two.
  if (g.enclosed) {
    addCircle(state, a, n, 1);
    addCircle(state, b, n, -1);
    return;
  }
  const double theta = g.theta;
  // These are the angles at which the two tangent lines touch a circle, and they are the same for
  // both circles.
  const double start = g.alpha + theta + pi / 2, back = g.alpha - theta - pi / 2;
  double px, py, x, y;
  a.at(start, &px, &py);
  // Both passes follow b from one tangent point to the other, then a back to the start; the jumps
  // between the circles are the tangent lines. The first pass takes b's side facing along the axis
  // and a's side facing back, the second takes the opposite arcs.
  for (int pass = 0; pass < 2; ++pass) {
    state->moveTo(px, py);
    for (int j = 0; j < n; ++j) {
      b.at(pass == 0 ? start - (double(j) / n) * (2 * theta + pi)
                     : start + (double(j) / n) * (pi - 2 * theta),
           &x, &y);
      state->lineTo(x, y);
    }
    for (int j = 0; j < n; ++j) {
      a.at(pass == 0 ? back + (double(j) / n) * (2 * theta - pi)
                     : back + (double(j) / n) * (2 * theta + pi),
           &x, &y);
      state->lineTo(x, y);
    }
    state->closePath();
  }
}

void addBox(GfxState* state, const ClipBox& b) {
  // The corners run against the direction of addCircle with 1, so a circle added after the box
  // cuts a hole in it.
  state->moveTo(b.xMin, b.yMin);
  state->lineTo(b.xMin, b.yMax);
  state->lineTo(b.xMax, b.yMax);
  state->lineTo(b.xMax, b.yMin);
  state->closePath();
}

// The extends of enclosed circles: the smaller end circle filled inside, the box
// outside the larger one. Circles of one radius never grow, so nothing lies outside them:
// two circles of radius 0 paint nothing at all. fillAt(s) fills the path with the colour
// at parameter s.
template <class FillAt>
void fillEnclosedExtends(GfxState* state, const RadialGeometry& g, const ClipBox& box, bool extend0,
                         bool extend1, int n, FillAt fillAt) {
  const Circle c0{g.x0, g.y0, g.r0}, c1{g.x1, g.y1, g.r1};
  // The start circle is filled when it is the smaller one, otherwise the end circle. Each takes
  // the colour of its own end of the domain.
  if (extend0 && g.r0 <= g.r1) {
    addCircle(state, c0, n, 1);
    fillAt(0);
  } else if (extend1 && g.r0 > g.r1) {
    addCircle(state, c1, n, 1);
    fillAt(1);
  }
  // Outside the larger circle the strict comparisons leave out equal radii, which have no larger
  // circle.
  if (extend0 && g.r1 < g.r0) {
    addBox(state, box);
    addCircle(state, c0, n, 1);
    fillAt(0);
  } else if (extend1 && g.r1 > g.r0) {
    addBox(state, box);
    addCircle(state, c1, n, 1);
    fillAt(1);
  }
}

// The next band's end: halves the parameter step until the colours at both ends are
// close, starting from the whole rest of the range.
int nextBandEnd(int ia, double sMin, double sMax, const ColorValue& colourA, int comps,
                const std::function<void(double, ColorValue*)>& colourAt, double* sB,
                ColorValue* colourB) {
  // Positions are counted in 256ths of the range: with sMin 0 and sMax 1, position 64 is s = 0.25.
  // The result is greater than ia whenever ia is below 256, so the caller's loop ends after at
  // most 256 bands.
  int ib = 256;
  *sB = sMax;
  colourAt(sMax, colourB);
  if (256 - ia <= 1) return ib;
  do {
    // The whole rest of the range is not accepted at first sight, however alike its ends are: a
    // function may vary between them. At least one halving comes first, unless a single step is
    // left.
    if (isClose(*colourB, colourA, comps) && ib < 256) break;
    ib = (ib + ia) / 2;
    *sB = sMin + ib / 256.0 * (sMax - sMin);
    colourAt(*sB, colourB);
  } while (ib - ia > 1);
  return ib;
}

}  // namespace

void GfxInterpreter::fillRadialShading(GfxRadialShading* shading) {
  const RadialGeometry g(shading->getCoords());
  ClipBox box;
  state_->getUserClipBBox(&box.xMin, &box.yMin, &box.xMax, &box.yMax);
  const bool extend0 = shading->getExtend0(), extend1 = shading->getExtend1();
  double sMin = 0, sMax = 1;
  // Only circles that do not enclose each other extend by widening the parameter range. Enclosed
  // ones keep 0 to 1 and have their extends filled after the bands.
  if (!g.enclosed) {
    const ExtendCandidates candidates(g, box);
    if (extend0) sMin = extendedStart(g, candidates);
    if (extend1) sMax = extendedEnd(g, candidates);
  }
  const int n = circlePoints(state_->getCTM(), g.r0, g.r1);
  const double t0 = shading->getDomain0(), t1 = shading->getDomain1();
  // Parameters outside 0..1 take the colour at the nearer end of the domain.
  const std::function<void(double, ColorValue*)> colourAt = [&](double s, ColorValue* out) {
    shading->getColor(t0 + std::max(0.0, std::min(1.0, s)) * (t1 - t0), out);
  };
  const int comps = componentsOf(shading);
  Circle a = g.at(sMin);
  ColorValue colourA, colourB, mean;
  colourAt(sMin, &colourA);
  int ia = 0, rings = 0;
  while (ia < 256) {
    if (++rings % 101 == 0 && abortCheck_ && abortCheck_(abortCheckData_)) break;
    double sB;
    const int ib = nextBandEnd(ia, sMin, sMax, colourA, comps, colourAt, &sB, &colourB);
    const Circle b = g.at(sB);
    // A band is painted in the mean of its end colours, summed in 64 bits to avoid overflow.
    for (int i = 0; i < gfxColorMaxComps; ++i)
      mean.c[i] = static_cast<int32_t>((static_cast<int64_t>(colourA.c[i]) + colourB.c[i]) / 2);
    addRadialBand(state_, g, a, b, n);
    fillPiece(mean);
    // The end of this band becomes the start of the next, circle and colour both, so bands meet
    // without a gap and no colour is evaluated twice.
    a = b;
    colourA = colourB;
    ia = ib;
  }
  if (!g.enclosed) return;
  fillEnclosedExtends(state_, g, box, extend0, extend1, n, [&](double s) {
    ColorValue colour;
    colourAt(s, &colour);
    fillPiece(colour);
  });
}

// ---- Gouraud triangles

void GfxInterpreter::fillGouraudShading(GfxGouraudTriangleShading* shading) {
  // A parameterized mesh carries a single function input per vertex, otherwise one value per
  // colour component.
  const int inputs = shading->isParameterized() ? 1 : shading->getNComps();
  for (int i = 0; i < shading->getNTriangles(); ++i) {
    if ((i + 1) % 26 == 0 && abortCheck_ && abortCheck_(abortCheckData_)) return;
    GouraudVertex v[3];
    const std::array<int, 3>& index = shading->getTriangleIndices(i);
    for (int k = 0; k < 3; ++k) {
      double colour[gfxColorMaxComps] = {};
      shading->getVertex(index[k], &v[k].x, &v[k].y, colour);
      // Every slot is written, with 0 beyond the inputs in use, because the split averages the
      // whole array.
      for (int j = 0; j < gfxColorMaxComps; ++j) v[k].in[j] = j < inputs ? colour[j] : 0;
    }
    fillGouraudTriangle(shading, v, 0);
  }
}

void GfxInterpreter::fillGouraudTriangle(GfxGouraudTriangleShading* shading,
                                         const GouraudVertex v[3], int depth) {
  ColorValue c[3];
  for (int k = 0; k < 3; ++k) shading->getColor(v[k].in, &c[k]);
  const int comps = componentsOf(shading);
  // Two of the three sides are compared, so the first and third vertex may differ by up to twice
  // the tolerance in a triangle painted flat.
  bool split = (!isClose(c[0], c[1], comps) || !isClose(c[1], c[2], comps)) &&
               depth < maxShadingDepth;
  if (split) {
    // Only triangles of half a device unit or more are split.
    split = false;
    for (int k = 0; k < 3; ++k) {
      double ex, ey;
      // Sides are measured in device units and without translation. One side reaching 0.5 in x or
      // y is enough to allow the split.
      state_->transformDelta(v[(k + 1) % 3].x - v[k].x, v[(k + 1) % 3].y - v[k].y, &ex, &ey);
      if (std::fabs(ex) >= 0.5 || std::fabs(ey) >= 0.5) split = true;
    }
  }
  split = split && maySplit();
  if (!split) {
    state_->moveTo(v[0].x, v[0].y);
    state_->lineTo(v[1].x, v[1].y);
    state_->lineTo(v[2].x, v[2].y);
    state_->closePath();
    // A flat triangle takes the colour of its first vertex.
    fillPiece(c[0]);
    return;
  }
  auto middle = [](const GouraudVertex& p, const GouraudVertex& q) {
    GouraudVertex m;
    m.x = (p.x + q.x) / 2;
    m.y = (p.y + q.y) / 2;
    for (int j = 0; j < gfxColorMaxComps; ++j) m.in[j] = (p.in[j] + q.in[j]) / 2;
    return m;
  };
  const GouraudVertex m01 = middle(v[0], v[1]), m12 = middle(v[1], v[2]), m20 = middle(v[2], v[0]);
  // Three triangles at the corners and one in the middle. Neighbours share the same midpoints, so
  // they join exactly.
  const GouraudVertex parts[4][3] = {
      {v[0], m01, m20}, {m01, v[1], m12}, {m01, m12, m20}, {m20, m12, v[2]}};
  for (const auto& part : parts) fillGouraudTriangle(shading, part, depth + 1);
}

// ---- Patch meshes

void GfxInterpreter::fillPatchMeshShading(GfxPatchMeshShading* shading) {
  const int count = shading->getNPatches();
  // Starting deeper leaves fewer levels per patch when there are many. From 3, three levels remain
  // and a patch gives at most 64 pieces; from 0 it may give 4096.
  const int start = count > 128 ? 3 : count > 64 ? 2 : count > 16 ? 1 : 0;
  for (int i = 0; i < count; ++i) {
    if ((i + 1) % 26 == 0 && abortCheck_ && abortCheck_(abortCheckData_)) return;
    GfxPatch patch;
    shading->getPatch(i, &patch);
    fillPatch(shading, patch, start);
  }
}

namespace {

// de Casteljau at 0.5 of four control values.
void halve(const double p[4], double lo[4], double hi[4]) {
  // For 0, 0, 8, 8 the averages are a 0, b 4, e 8, then ab 2, be 6 and mid 4. The halves are 0, 0,
  // 2, 4 and 4, 6, 8, 8; both hold mid, so they join there.
  const double a = (p[0] + p[1]) / 2, b = (p[1] + p[2]) / 2, e = (p[2] + p[3]) / 2;
  const double ab = (a + b) / 2, be = (b + e) / 2, mid = (ab + be) / 2;
  lo[0] = p[0];
  lo[1] = a;
  lo[2] = ab;
  lo[3] = mid;
  hi[0] = mid;
  hi[1] = be;
  hi[2] = e;
  hi[3] = p[3];
}

// The quarter of patch p at i half hi and j half hj.
void quarter(const GfxPatch& p, int hi, int hj, int inputs, GfxPatch* out) {
  // The surface is halved one direction at a time, first along j within each row, then along i
  // within each column of that result. The x and y nets are independent and go through the same
  // steps.
  for (int net = 0; net < 2; ++net) {
    const double(*src)[4] = net == 0 ? p.x : p.y;
    double(*dst)[4] = net == 0 ? out->x : out->y;
    double rows[4][4];  // each row (fixed i) halved in j
    for (int i = 0; i < 4; ++i) {
      double lo[4], up[4];
      halve(src[i], lo, up);
      for (int j = 0; j < 4; ++j) rows[i][j] = hj == 0 ? lo[j] : up[j];
    }
    for (int j = 0; j < 4; ++j) {
      const double column[4] = {rows[0][j], rows[1][j], rows[2][j], rows[3][j]};
      double lo[4], up[4];
      halve(column, lo, up);
      for (int i = 0; i < 4; ++i) dst[i][j] = hi == 0 ? lo[i] : up[i];
    }
  }
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      // Places the quarter's corner in the parent, as 0, 0.5 or 1 in each direction. For hi 1 and
      // a 0, u is 0.5. The colour inputs there are blended bilinearly from the parent's four
      // corners.
      const double u = (hi + a) / 2.0, v = (hj + b) / 2.0;
      for (int k = 0; k < inputs; ++k) {
        out->color[a][b][k] = (1 - u) * (1 - v) * p.color[0][0][k] +
                              (1 - u) * v * p.color[0][1][k] + u * (1 - v) * p.color[1][0][k] +
                              u * v * p.color[1][1][k];
      }
    }
  }
}

}  // namespace

void GfxInterpreter::fillPatch(GfxPatchMeshShading* shading, const GfxPatch& patch, int depth) {
  ColorValue c00, c01, c10, c11;
  shading->getColor(patch.color[0][0], &c00);
  // At the depth limit the patch is painted whole in any case, so the other three corner colours
  // are not computed.
  bool whole = depth >= maxShadingDepth;
  if (!whole) {
    shading->getColor(patch.color[0][1], &c01);
    shading->getColor(patch.color[1][0], &c10);
    shading->getColor(patch.color[1][1], &c11);
    const int comps = componentsOf(shading);
    whole = isClose(c00, c01, comps) && isClose(c01, c11, comps) && isClose(c11, c10, comps) &&
            isClose(c10, c00, comps);
  }
  if (!whole) {
    // A Bezier patch stays within the hull of its control points, so the box around all 16 bounds
    // it. Translation does not change the extent and is left out. Below one device unit both ways,
    // further splitting would not show.
    double xLo = 0, xHi = 0, yLo = 0, yHi = 0;
    for (int i = 0; i < 16; ++i) {
      double x, y;
      state_->transformDelta(patch.x[i / 4][i % 4], patch.y[i / 4][i % 4], &x, &y);
      if (i == 0 || x < xLo) xLo = x;
      if (i == 0 || x > xHi) xHi = x;
      if (i == 0 || y < yLo) yLo = y;
      if (i == 0 || y > yHi) yHi = y;
    }
    whole = xHi - xLo < 1 && yHi - yLo < 1;
  }
  whole = whole || !maySplit();
  if (whole) {
    const auto& x = patch.x;
    const auto& y = patch.y;
    // The outline follows the 12 outer control points: row 0, column 3, row 3 backwards, column 0
    // backwards. The four inner points shape only the inside and matter when the patch is split.
    state_->moveTo(x[0][0], y[0][0]);
    state_->curveTo(x[0][1], y[0][1], x[0][2], y[0][2], x[0][3], y[0][3]);
    state_->curveTo(x[1][3], y[1][3], x[2][3], y[2][3], x[3][3], y[3][3]);
    state_->curveTo(x[3][2], y[3][2], x[3][1], y[3][1], x[3][0], y[3][0]);
    state_->curveTo(x[2][0], y[2][0], x[1][0], y[1][0], x[0][0], y[0][0]);
    state_->closePath();
    // The whole patch takes the colour of its first corner.
    fillPiece(c00);
    return;
  }
  const int inputs = shading->isParameterized() ? 1 : shading->getNComps();
  const int order[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& half : order) {
    // Zeroed first, because quarter writes only as many colour values as there are inputs.
    GfxPatch part{};
    quarter(patch, half[0], half[1], std::min(std::max(inputs, 0), gfxColorMaxComps), &part);
    fillPatch(shading, part, depth + 1);
  }
}

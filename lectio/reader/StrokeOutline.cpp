#include "reader/StrokeOutline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Lectio {
namespace {

struct Point {
  double x, y;
};

Point Plus(Point a, Point b, double k) { return {a.x + b.x * k, a.y + b.y * k}; }

constexpr int kCurvePieces = 16;
constexpr int kRoundPieces = 24;

// The subpath's points with its curves flattened and repeated points dropped.
std::vector<Point> Flattened(const GfxSubpath& sub) {
  std::vector<Point> out;
  auto add = [&](Point p) {
    if (out.empty() || p.x != out.back().x || p.y != out.back().y) out.push_back(p);
  };
  const int n = sub.getNumPoints();
  add({sub.getX(0), sub.getY(0)});
  for (int i = 1; i < n; ++i) {
    if (sub.getCurve(i) && i + 2 < n) {
      const Point p0 = {sub.getX(i - 1), sub.getY(i - 1)}, p1 = {sub.getX(i), sub.getY(i)},
                  p2 = {sub.getX(i + 1), sub.getY(i + 1)}, p3 = {sub.getX(i + 2), sub.getY(i + 2)};
      for (int k = 1; k <= kCurvePieces; ++k) {
        const double t = double(k) / kCurvePieces, u = 1 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        add({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
      }
      i += 2;
      continue;
    }
    add({sub.getX(i), sub.getY(i)});
  }
  return out;
}

// One piece, turned to the common winding first (pieces of no area are left out).
void AddPiece(GfxPath* out, std::vector<Point> piece) {
  double area = 0;
  for (size_t i = 0; i < piece.size(); ++i) {
    const Point& a = piece[i];
    const Point& b = piece[(i + 1) % piece.size()];
    area += a.x * b.y - b.x * a.y;
  }
  if (!(std::fabs(area) > 0)) return;
  if (area > 0) std::reverse(piece.begin(), piece.end());
  out->moveTo(piece[0].x, piece[0].y);
  for (size_t i = 1; i < piece.size(); ++i) out->lineTo(piece[i].x, piece[i].y);
  out->close();
}

void AddDisc(GfxPath* out, Point centre, double radius) {
  std::vector<Point> disc;
  for (int i = 0; i < kRoundPieces; ++i) {
    const double a = 2 * M_PI * i / kRoundPieces;
    disc.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  AddPiece(out, disc);
}

Point Direction(Point from, Point to) {
  const double length = std::hypot(to.x - from.x, to.y - from.y);
  return {(to.x - from.x) / length, (to.y - from.y) / length};
}

// The corner at v between a segment arriving along d1 and one leaving along d2.
void AddJoin(GfxPath* out, Point v, Point d1, Point d2, double half, const StrokeStyle& style) {
  const double cross = d1.x * d2.y - d1.y * d2.x, dot = d1.x * d2.x + d1.y * d2.y;
  if (std::fabs(cross) < 1e-12 && dot > 0) return;
  if (style.join == 1) {
    AddDisc(out, v, half);
    return;
  }
  // The outer side of the turn.
  const double side = cross > 0 ? 1 : -1;
  const Point n1 = {d1.y * side, -d1.x * side}, n2 = {d2.y * side, -d2.x * side};
  const Point o1 = Plus(v, n1, half), o2 = Plus(v, n2, half);
  // Miter length over width: 1 / sin(half the angle between the segments).
  const double ratio = 1 / std::sqrt(std::max(0.0, (1 + dot) / 2));
  if (style.join == 0 && std::isfinite(ratio) && ratio <= style.miterLimit) {
    const Point bisector = {n1.x + n2.x, n1.y + n2.y};
    const double length = std::hypot(bisector.x, bisector.y);
    if (length > 1e-12) {
      AddPiece(out, {v, o1, Plus(v, bisector, half * ratio / length), o2});
      return;
    }
  }
  AddPiece(out, {v, o1, o2});
}

void AddCap(GfxPath* out, Point end, Point outward, double half, int cap) {
  if (cap == 1) AddDisc(out, end, half);
  if (cap != 2) return;
  const Point n = {-outward.y, outward.x}, far = Plus(end, outward, half);
  AddPiece(out, {Plus(end, n, half), Plus(far, n, half), Plus(far, n, -half), Plus(end, n, -half)});
}

}  // namespace

std::unique_ptr<GfxPath> StrokeOutline(const GfxPath& path, const StrokeStyle& style) {
  auto out = std::make_unique<GfxPath>();
  const double half = (style.width > 0 ? style.width : style.thinnest) / 2;
  if (!std::isfinite(half) || !(half > 0)) return out;
  for (int s = 0; s < path.getNumSubpaths(); ++s) {
    const GfxSubpath& sub = *path.getSubpath(s);
    std::vector<Point> points = Flattened(sub);
    const bool closed = sub.isClosed() && points.size() > 2;
    if (closed && points.front().x == points.back().x && points.front().y == points.back().y)
      points.pop_back();
    if (points.size() == 1) {
      // A lone point shows only through round or square caps.
      if (style.cap == 1) AddDisc(out.get(), points[0], half);
      if (style.cap == 2)
        AddPiece(out.get(), {Plus(points[0], {-1, -1}, half), Plus(points[0], {1, -1}, half),
                             Plus(points[0], {1, 1}, half), Plus(points[0], {-1, 1}, half)});
      continue;
    }
    const size_t count = points.size(), segments = closed ? count : count - 1;
    for (size_t i = 0; i < segments; ++i) {
      const Point p = points[i], q = points[(i + 1) % count];
      const Point d = Direction(p, q), n = {-d.y, d.x};
      AddPiece(out.get(), {Plus(p, n, half), Plus(q, n, half), Plus(q, n, -half), Plus(p, n, -half)});
      if (i + 1 < segments || closed) {
        const Point r = points[(i + 2) % count];
        AddJoin(out.get(), q, d, Direction(q, r), half, style);
      }
    }
    if (!closed) {
      AddCap(out.get(), points[0], Direction(points[1], points[0]), half, style.cap);
      AddCap(out.get(), points[count - 1], Direction(points[count - 2], points[count - 1]), half,
             style.cap);
    }
  }
  return out;
}

}  // namespace Lectio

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

// The outline of one polyline of at least two points (closed: back to its first point).
void AddPolyline(GfxPath* out, const std::vector<Point>& points, bool closed, double half,
                 const StrokeStyle& style) {
  const size_t count = points.size(), segments = closed ? count : count - 1;
  for (size_t i = 0; i < segments; ++i) {
    const Point p = points[i], q = points[(i + 1) % count];
    const Point d = Direction(p, q), n = {-d.y, d.x};
    AddPiece(out, {Plus(p, n, half), Plus(q, n, half), Plus(q, n, -half), Plus(p, n, -half)});
    if (i + 1 < segments || closed) {
      const Point r = points[(i + 2) % count];
      AddJoin(out, q, d, Direction(q, r), half, style);
    }
  }
  if (!closed) {
    AddCap(out, points[0], Direction(points[1], points[0]), half, style.cap);
    AddCap(out, points[count - 1], Direction(points[count - 2], points[count - 1]), half,
           style.cap);
  }
}

// A lone point shows only through round or square caps.
void AddDot(GfxPath* out, Point at, double half, int cap) {
  if (cap == 1) AddDisc(out, at, half);
  if (cap == 2)
    AddPiece(out, {Plus(at, {-1, -1}, half), Plus(at, {1, -1}, half), Plus(at, {1, 1}, half),
                   Plus(at, {-1, 1}, half)});
}

// A piece of a path: a polyline, a dot, or a closed polyline.
void AddFigure(GfxPath* out, std::vector<Point> points, bool closed, double half,
               const StrokeStyle& style) {
  points.erase(std::unique(points.begin(), points.end(),
                           [](Point a, Point b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  closed = closed && points.size() > 2;
  if (closed && points.front().x == points.back().x && points.front().y == points.back().y)
    points.pop_back();
  if (points.size() == 1) AddDot(out, points[0], half, style.cap);
  if (points.size() > 1) AddPolyline(out, points, closed, half, style);
}

// The dash pattern with an even number of entries ("on" first), or empty for none, or for
// one that cannot be walked (an entry below zero or not finite, or nothing but zeros).
std::vector<double> DashPattern(const std::vector<double>& dash) {
  double period = 0;
  for (double d : dash) {
    if (!std::isfinite(d) || d < 0) return {};
    period += d;
  }
  if (!(period > 0) || !std::isfinite(period)) return {};
  std::vector<double> pattern = dash;
  if (pattern.size() % 2) pattern.insert(pattern.end(), dash.begin(), dash.end());
  return pattern;
}

// Walks a pattern along polylines: the "on" stretches, each started again for every
// subpath at the phase. False once more than kMaxDashSteps entries have been walked.
class CDasher {
 public:
  CDasher(std::vector<double> pattern, double phase) : m_pattern(std::move(pattern)) {
    double period = 0;
    for (double d : m_pattern) period += d;
    m_phase = std::fmod(std::isfinite(phase) ? phase : 0, period);
    if (m_phase < 0) m_phase += period;
  }
  static constexpr long kMaxDashSteps = long(1) << 16;

  bool Walk(const std::vector<Point>& points, bool closed,
            std::vector<std::vector<Point>>* pieces) {
    Start();
    std::vector<Point> piece;
    if (m_on) piece.push_back(points[0]);
    const size_t count = points.size(), segments = closed ? count : count - 1;
    for (size_t i = 0; i < segments; ++i) {
      const Point a = points[i], b = points[(i + 1) % count];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      double at = 0;
      while (length - at >= m_left) {
        if (++m_steps > kMaxDashSteps) return false;
        at += m_left;
        const double t = length > 0 ? at / length : 1;
        const Point x = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        if (m_on) {
          piece.push_back(x);
          pieces->push_back(std::move(piece));
        }
        piece.assign(1, x);
        Next();
      }
      m_left -= length - at;
      if (m_on) piece.push_back(b);
    }
    if (m_on) pieces->push_back(std::move(piece));
    return true;
  }

 private:
  // The entry the phase falls in; a boundary at the phase starts the next entry.
  void Start() {
    m_index = 0;
    double phase = m_phase;
    while (phase >= m_pattern[m_index] && m_pattern[m_index] > 0) {
      phase -= m_pattern[m_index];
      m_index = (m_index + 1) % m_pattern.size();
    }
    m_left = m_pattern[m_index] - phase;
    m_on = m_index % 2 == 0;
  }
  void Next() {
    m_index = (m_index + 1) % m_pattern.size();
    m_left = m_pattern[m_index];
    m_on = !m_on;
  }

  std::vector<double> m_pattern;
  double m_phase = 0, m_left = 0;
  size_t m_index = 0;
  bool m_on = true;
  long m_steps = 0;
};

}  // namespace

std::unique_ptr<GfxPath> StrokeOutline(const GfxPath& path, const StrokeStyle& style) {
  auto out = std::make_unique<GfxPath>();
  const double half = (style.width > 0 ? style.width : style.thinnest) / 2;
  if (!std::isfinite(half) || !(half > 0)) return out;
  std::vector<double> pattern = DashPattern(style.dash);
  std::unique_ptr<CDasher> dasher;
  if (!pattern.empty()) dasher = std::make_unique<CDasher>(std::move(pattern), style.dashPhase);
  std::vector<std::vector<Point>> pieces;
  std::vector<bool> closedPieces;
  for (int s = 0; s < path.getNumSubpaths(); ++s) {
    const GfxSubpath& sub = *path.getSubpath(s);
    std::vector<Point> points = Flattened(sub);
    const bool closed = sub.isClosed();
    if (!dasher || points.size() < 2) {
      pieces.push_back(std::move(points));
      closedPieces.push_back(closed);
      continue;
    }
    // Past the bound the stroke is outlined whole, as if it had no dashes.
    if (!dasher->Walk(points, closed, &pieces)) {
      StrokeStyle solid = style;
      solid.dash.clear();
      return StrokeOutline(path, solid);
    }
    closedPieces.resize(pieces.size(), false);
  }
  for (size_t i = 0; i < pieces.size(); ++i)
    AddFigure(out.get(), std::move(pieces[i]), closedPieces[i], half, style);
  return out;
}

}  // namespace Lectio

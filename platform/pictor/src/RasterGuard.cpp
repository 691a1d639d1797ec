// Paths cut to a guard box around the device (Sutherland-Hodgman, one edge at a time).
#include "RasterGuard_p.h"

#include <algorithm>
#include <vector>

namespace NSPictor {
namespace raster {
namespace {

using Op = CDevicePath::Op;

// A subpath's point and how it is reached from the point before it.
struct Vertex {
  DevicePoint p;
  bool curve = false;
  DevicePoint c1{0, 0}, c2{0, 0};
  double length = -1;  // a line's length in user units when not its own (a curve's chord)
};
struct Subpath {
  std::vector<Vertex> points;  // the first is where the subpath starts
  bool closed = false;
};

constexpr int kMaxSplits = 48;

bool Inside(const DevicePoint& p, const double g[4]) {
  return p.x >= g[0] && p.x <= g[2] && p.y >= g[1] && p.y <= g[3];
}

// Whether all four points lie beyond one edge of the guard.
bool BeyondOneEdge(const DevicePoint* q, const double g[4]) {
  const auto all = [q](auto test) { return test(q[0]) && test(q[1]) && test(q[2]) && test(q[3]); };
  return all([g](DevicePoint p) { return p.x < g[0]; }) ||
         all([g](DevicePoint p) { return p.x > g[2]; }) ||
         all([g](DevicePoint p) { return p.y < g[1]; }) ||
         all([g](DevicePoint p) { return p.y > g[3]; });
}

DevicePoint Mid(DevicePoint a, DevicePoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

constexpr int kMaxArcSplits = 16;

// A curve's length in user units: it lies between its chord's and its control polygon's,
// whose mean is taken once the two differ by no more than `tolerance`; a curve far from
// flat is halved until they do (each half allowed half the tolerance).
double ArcLength(const DevicePoint* q, const StrokeMeasure& m, double tolerance, int depth) {
  const double chord = UserLength(m, q[3].x - q[0].x, q[3].y - q[0].y);
  double net = 0;
  for (int i = 0; i < 3; ++i) net += UserLength(m, q[i + 1].x - q[i].x, q[i + 1].y - q[i].y);
  if (depth >= kMaxArcSplits || !(net - chord > tolerance)) return (chord + net) / 2;
  const DevicePoint ab = Mid(q[0], q[1]), bc = Mid(q[1], q[2]), cd = Mid(q[2], q[3]);
  const DevicePoint abc = Mid(ab, bc), bcd = Mid(bc, cd), mid = Mid(abc, bcd);
  const DevicePoint first[4] = {q[0], ab, abc, mid}, second[4] = {mid, bcd, cd, q[3]};
  return ArcLength(first, m, tolerance / 2, depth + 1) +
         ArcLength(second, m, tolerance / 2, depth + 1);
}

// Dashes after a curve that runs outside stay where they are to a millionth of its length.
double ArcLength(const DevicePoint* q, const StrokeMeasure& m) {
  double net = 0;
  for (int i = 0; i < 3; ++i) net += UserLength(m, q[i + 1].x - q[i].x, q[i + 1].y - q[i].y);
  return ArcLength(q, m, net * 1e-6, 0);
}

// The curve from q[0] through q[1], q[2] to q[3], as vertices a path may hold.
void AddCurve(const DevicePoint* q, const double g[4], int depth, const StrokeMeasure* measure,
              std::vector<Vertex>* out) {
  if (Inside(q[0], g) && Inside(q[1], g) && Inside(q[2], g) && Inside(q[3], g)) {
    out->push_back({q[3], true, q[1], q[2]});
    return;
  }
  // A hull beyond an edge: its chord stays beyond that edge too, and is cut there.
  if (depth >= kMaxSplits || BeyondOneEdge(q, g)) {
    Vertex chord{q[3]};
    if (measure) chord.length = ArcLength(q, *measure);
    out->push_back(chord);
    return;
  }
  const DevicePoint ab = Mid(q[0], q[1]), bc = Mid(q[1], q[2]), cd = Mid(q[2], q[3]);
  const DevicePoint abc = Mid(ab, bc), bcd = Mid(bc, cd), m = Mid(abc, bcd);
  const DevicePoint first[4] = {q[0], ab, abc, m}, second[4] = {m, bcd, cd, q[3]};
  AddCurve(first, g, depth + 1, measure, out);
  AddCurve(second, g, depth + 1, measure, out);
}

// One edge of the guard: the side of it that is kept, and where a line crosses it.
struct Edge {
  int axis;      // 0: x, 1: y
  double at;     // the edge's coordinate
  bool keepLow;  // points at or below `at` are kept
  bool Keeps(const DevicePoint& p) const {
    const double v = axis == 0 ? p.x : p.y;
    return keepLow ? v <= at : v >= at;
  }
  DevicePoint Cross(const DevicePoint& a, const DevicePoint& b) const {
    if (axis == 0) {
      const double t = (at - a.x) / (b.x - a.x);
      return {at, a.y + t * (b.y - a.y)};
    }
    const double t = (at - a.y) / (b.y - a.y);
    return {a.x + t * (b.x - a.x), at};
  }
};

// The subpath cut to one edge. Curves left by AddCurve lie inside the guard, so both their
// ends are kept and they pass unchanged.
Subpath CutToEdge(const Subpath& in, const Edge& edge, bool asClosed) {
  Subpath out;
  out.closed = in.closed;
  const std::vector<Vertex>& v = in.points;
  const size_t n = v.size();
  if (n == 0) return out;
  const auto emitLine = [&out](DevicePoint p) { out.points.push_back({p}); };
  size_t first = 1;
  if (asClosed) {
    first = 0;
  } else if (edge.Keeps(v[0].p)) {
    emitLine(v[0].p);
  }
  for (size_t i = first; i < n; ++i) {
    const Vertex& prev = v[(i + n - 1) % n];
    const Vertex& cur = v[i];
    // The closing edge (into the first point) is always a line.
    const bool curve = cur.curve && i > 0;
    const bool keepPrev = edge.Keeps(prev.p), keepCur = edge.Keeps(cur.p);
    if (keepCur) {
      if (!keepPrev) emitLine(edge.Cross(prev.p, cur.p));
      if (curve)
        out.points.push_back(cur);
      else
        emitLine(cur.p);
    } else if (keepPrev) {
      emitLine(edge.Cross(prev.p, cur.p));
    }
  }
  return out;
}

Subpath Cut(const Subpath& subpath, const double g[4], bool asClosed) {
  const Edge edges[4] = {{0, g[0], false}, {0, g[2], true}, {1, g[1], false}, {1, g[3], true}};
  Subpath cut = subpath;
  for (const Edge& edge : edges) cut = CutToEdge(cut, edge, asClosed);
  return cut;
}

void Emit(const Subpath& s, CDevicePath* out) {
  if (s.points.empty()) return;
  out->MoveTo(s.points[0].p);
  for (size_t i = 1; i < s.points.size(); ++i) {
    const Vertex& v = s.points[i];
    if (v.curve)
      out->CurveTo(v.c1, v.c2, v.p);
    else
      out->LineTo(v.p);
  }
  if (s.closed) out->Close();
}

// A point on the guard's edge as a distance along its perimeter (clockwise from the top
// left corner, y down), and back.
double AlongPerimeter(const DevicePoint& p, const double g[4]) {
  const double w = g[2] - g[0], h = g[3] - g[1];
  if (p.y <= g[1]) return std::clamp(p.x - g[0], 0.0, w);
  if (p.x >= g[2]) return w + std::clamp(p.y - g[1], 0.0, h);
  if (p.y >= g[3]) return w + h + std::clamp(g[2] - p.x, 0.0, w);
  return 2 * w + h + std::clamp(g[3] - p.y, 0.0, h);
}

// Writes a stroke's subpath with its outside runs replaced.
class CStrokeCutter {
 public:
  CStrokeCutter(const double guard[4], const StrokeMeasure& measure, CDevicePath* out)
      : m_g(guard), m_m(measure), m_out(out) {}

  void Cut(const Subpath& s) {
    m_started = false;
    m_outside = 0;
    const std::vector<Vertex>& v = s.points;
    if (v.empty()) return;
    const bool startInside = Inside(v[0].p, m_g);
    if (startInside) Emit(v[0].p, true);
    for (size_t i = 1; i < v.size(); ++i) Segment(v[i - 1], v[i]);
    if (s.closed) Segment(v.back(), Vertex{v[0].p});
    if (s.closed && startInside && m_started) m_out->Close();
  }

 private:
  void Emit(DevicePoint p, bool move) {
    if (move)
      m_out->MoveTo(p);
    else
      m_out->LineTo(p);
    m_at = p;
    m_started = true;
  }

  void Segment(const Vertex& from, const Vertex& to) {
    if (to.curve) {  // kept whole only when inside the guard
      m_out->CurveTo(to.c1, to.c2, to.p);
      m_at = to.p;
      return;
    }
    const DevicePoint a = from.p, b = to.p;
    const double length = to.length >= 0 ? to.length : UserLength(m_m, b.x - a.x, b.y - a.y);
    double t0 = 0, t1 = 1;
    if (!Visible(a, b, &t0, &t1)) {
      m_outside += length;
      return;
    }
    const DevicePoint p0{a.x + t0 * (b.x - a.x), a.y + t0 * (b.y - a.y)};
    const DevicePoint p1{a.x + t1 * (b.x - a.x), a.y + t1 * (b.y - a.y)};
    if (t0 > 0 || !m_started) {
      m_outside += length * t0;
      Enter(p0);
    }
    m_out->LineTo(p1);
    m_at = p1;
    if (t1 < 1) m_outside = length * (1 - t1);
  }

  // Liang-Barsky: the part of a to b inside the guard.
  bool Visible(DevicePoint a, DevicePoint b, double* t0, double* t1) const {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - m_g[0], m_g[2] - a.x, a.y - m_g[1], m_g[3] - a.y};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return false;
        continue;
      }
      const double r = q[i] / p[i];
      if (p[i] < 0)
        *t0 = std::max(*t0, r);
      else
        *t1 = std::min(*t1, r);
    }
    return *t0 <= *t1;
  }

  // Comes back onto the guard at `p`: along its edges from where the path left, then to
  // and fro along the edge until the length left outside is used up (modulo the pattern).
  void Enter(DevicePoint p) {
    if (!m_started) {
      Emit(p, true);
    } else {
      const double w = m_g[2] - m_g[0], h = m_g[3] - m_g[1], round = 2 * (w + h);
      const double from = AlongPerimeter(m_at, m_g), to = AlongPerimeter(p, m_g);
      const double forward = std::fmod(to - from + round, round);
      const DevicePoint cornerPoints[4] = {
          {m_g[0], m_g[1]}, {m_g[2], m_g[1]}, {m_g[2], m_g[3]}, {m_g[0], m_g[3]}};
      // The shorter way round.
      WalkEdges(from, forward <= round / 2 ? forward : forward - round, cornerPoints, w, h);
      LineTracked(p);
    }
    UseUp(p);
    m_outside = 0;
  }

  // Lines from perimeter position `from` by `by` (negative: anticlockwise), through the
  // corners passed.
  void WalkEdges(double from, double by, const DevicePoint corners[4], double w, double h) {
    const double at[4] = {0, w, w + h, 2 * w + h};
    const double round = 2 * (w + h);
    double travelled = 0;
    const double total = std::fabs(by);
    double pos = from;
    while (travelled < total) {
      // The next corner in the direction of travel.
      double best = HUGE_VAL;
      int corner = -1;
      for (int i = 0; i < 4; ++i) {
        double d = by > 0 ? std::fmod(at[i] - pos + round, round) : std::fmod(pos - at[i] + round, round);
        if (d <= 0) d = round;
        if (d < best) best = d, corner = i;
      }
      if (travelled + best >= total) break;
      LineTracked(corners[corner]);
      travelled += best;
      pos = at[corner];
    }
  }

  void LineTracked(DevicePoint p) {
    m_outside -= UserLength(m_m, p.x - m_at.x, p.y - m_at.y);
    m_out->LineTo(p);
    m_at = p;
  }

  // To and fro along the guard's edge at `p` for the outside length left (modulo the
  // pattern), in steps small enough for cairo.
  void UseUp(DevicePoint p) {
    if (!(m_m.period > 0)) return;
    double left = std::fmod(m_outside, m_m.period);
    if (left < 0) left += m_m.period;
    if (!(left > 0)) return;
    const bool vertical = p.x <= m_g[0] || p.x >= m_g[2];
    const DevicePoint unit = vertical ? DevicePoint{0, 1} : DevicePoint{1, 0};
    const double perPixel = UserLength(m_m, unit.x, unit.y);
    if (!(perPixel > 0)) return;
    constexpr double kStep = 4096;
    double pixels = left / perPixel / 2;
    for (int fold = 0; fold < 64 && pixels > 0; ++fold) {
      const double d = std::min(pixels, kStep);
      m_out->LineTo({p.x + unit.x * d, p.y + unit.y * d});
      m_out->LineTo(p);
      pixels -= d;
    }
    m_at = p;
  }

  const double* m_g;
  const StrokeMeasure& m_m;
  CDevicePath* m_out;
  bool m_started = false;
  double m_outside = 0;  // user length run outside since the path was last on the guard
  DevicePoint m_at{0, 0};
};

// Reads the path's subpaths one at a time, each handed to `done`.
class CSubpaths {
 public:
  // With `measure`, for a stroke.
  CSubpaths(const double guard[4], const StrokeMeasure* measure, CDevicePath* out)
      : m_guard(guard), m_measure(measure), m_out(out) {}

  void Read(const CDevicePath& path) {
    for (const CDevicePath::Chunk& chunk : path.Chunks()) {
      const DevicePoint* p = chunk.points.data();
      for (Op op : chunk.ops) {
        if (op == Op::kMove) Start(*p++);
        if (op == Op::kLine) Line(*p++);
        if (op == Op::kCurve) Curve(p), p += 3;
        if (op == Op::kClose) Close();
      }
    }
    Finish();
  }

 private:
  void Start(DevicePoint p) {
    Finish();
    m_current = {};
    m_current.points.push_back({p});
    m_box[0] = m_box[2] = p.x, m_box[1] = m_box[3] = p.y;
  }
  void Grow(DevicePoint p) {
    m_box[0] = std::min(m_box[0], p.x), m_box[1] = std::min(m_box[1], p.y);
    m_box[2] = std::max(m_box[2], p.x), m_box[3] = std::max(m_box[3], p.y);
  }
  void Line(DevicePoint p) {
    m_current.points.push_back({p});
    Grow(p);
  }
  void Curve(const DevicePoint* c) {
    m_current.points.push_back({c[2], true, c[0], c[1]});
    Grow(c[0]), Grow(c[1]), Grow(c[2]);
  }
  void Close() {
    // The path holds a move after a close where drawing goes on.
    m_current.closed = true;
    Finish();
  }
  void Finish() {
    if (m_current.points.empty()) return;
    if (InsideGuard(m_box, m_guard)) {
      Emit(m_current, m_out);
    } else {
      Subpath flat;
      flat.closed = m_current.closed;
      for (size_t i = 0; i < m_current.points.size(); ++i) {
        const Vertex& v = m_current.points[i];
        if (!v.curve) {
          flat.points.push_back(v);
          continue;
        }
        const DevicePoint q[4] = {m_current.points[i - 1].p, v.c1, v.c2, v.p};
        AddCurve(q, m_guard, 0, m_measure, &flat.points);
      }
      if (m_measure)
        CStrokeCutter(m_guard, *m_measure, m_out).Cut(flat);
      else
        Emit(Cut(flat, m_guard, true), m_out);
    }
    m_current = {};
  }

  const double* m_guard;
  const StrokeMeasure* m_measure;
  CDevicePath* m_out;
  Subpath m_current;
  double m_box[4] = {0, 0, 0, 0};
};

}  // namespace

double UserLength(const StrokeMeasure& m, double dx, double dy) {
  return std::hypot(m.inverse[0] * dx + m.inverse[2] * dy, m.inverse[1] * dx + m.inverse[3] * dy);
}

bool InsideGuard(const double box[4], const double guard[4]) {
  return box[0] >= guard[0] && box[1] >= guard[1] && box[2] <= guard[2] && box[3] <= guard[3];
}

CDevicePath CutToGuard(const CDevicePath& path, const double guard[4]) {
  CDevicePath out;
  CSubpaths(guard, nullptr, &out).Read(path);
  return out;
}

CDevicePath CutStrokeToGuard(const CDevicePath& path, const double guard[4],
                             const StrokeMeasure& measure) {
  CDevicePath out;
  CSubpaths(guard, &measure, &out).Read(path);
  return out;
}

void AppendRectangle(cairo_t* cr, double x, double y, double w, double h, const double guard[4]) {
  CDevicePath quad;
  const double corners[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  for (const auto& c : corners) {
    double dx = c[0], dy = c[1];
    cairo_user_to_device(cr, &dx, &dy);
    quad.LineTo({dx, dy});
  }
  quad.Close();
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  cairo_identity_matrix(cr);
  CutToGuard(quad, guard).AppendTo(cr);
  cairo_set_matrix(cr, &matrix);
}

void ClipToRectangle(cairo_t* cr, double x, double y, double w, double h, const double guard[4]) {
  cairo_new_path(cr);
  AppendRectangle(cr, x, y, w, h, guard);
  cairo_clip(cr);
}

}  // namespace raster
}  // namespace NSPictor

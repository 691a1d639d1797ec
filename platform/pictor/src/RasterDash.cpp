// A dashed stroke's path cut into dashes, curves split at the parameter where a dash ends.
#include "RasterDash_p.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace NSPictor {
namespace raster {
namespace {

using Op = CDevicePath::Op;

// A line to `p`, or a curve through c1 and c2 to `p`, from the point before it.
struct Segment {
  bool curve = false;
  DevicePoint c1{0, 0}, c2{0, 0}, p{0, 0};
};

DevicePoint Lerp(DevicePoint a, DevicePoint b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// The cubic q between parameters a and b (a < b).
void SubCurve(const DevicePoint* q, double a, double b, DevicePoint* out) {
  DevicePoint ab = Lerp(q[0], q[1], b), bc = Lerp(q[1], q[2], b), cd = Lerp(q[2], q[3], b);
  DevicePoint abc = Lerp(ab, bc, b), bcd = Lerp(bc, cd, b);
  // At b = 1 the end point is copied, not computed, so the last piece meets the curve's own end
  // exactly.
  const DevicePoint head[4] = {q[0], ab, abc, b < 1 ? Lerp(abc, bcd, b) : q[3]};
  // The head covers 0 to b, so a lies at a / b of it: for 0.25 to 0.5, the head is cut at 0.5.
  const double s = a / b;
  ab = Lerp(head[0], head[1], s), bc = Lerp(head[1], head[2], s), cd = Lerp(head[2], head[3], s);
  abc = Lerp(ab, bc, s), bcd = Lerp(bc, cd, s);
  out[0] = Lerp(abc, bcd, s), out[1] = bcd, out[2] = cd, out[3] = head[3];
}

// The direction of the cubic q at t (its chord where the derivative vanishes).
DevicePoint Tangent(const DevicePoint* q, double t) {
  const double u = 1 - t;
  const double x =
      u * u * (q[1].x - q[0].x) + 2 * u * t * (q[2].x - q[1].x) + t * t * (q[3].x - q[2].x);
  const double y =
      u * u * (q[1].y - q[0].y) + 2 * u * t * (q[2].y - q[1].y) + t * t * (q[3].y - q[2].y);
  if (x != 0 || y != 0) return {x, y};
  // A curve that ends where it began has no chord either; Emit then takes the x axis for the zero
  // vector.
  return {q[3].x - q[0].x, q[3].y - q[0].y};
}

// Bounds the recursion: at most 2^16 = 65536 pieces a curve, however small the tolerance.
constexpr int kMaxLengthSplits = 16;

// A curve's user length along its parameter: pieces flat to a millionth of its length, each
// with the parameter at its end and the length up to there.
class CCurveLengths {
 public:
  CCurveLengths(const DevicePoint* q, const StrokeMeasure& m) : m_m(m) {
    // Add reads the last entry and ParamAt steps back from the one it finds, so this zero entry
    // must come first.
    m_at.push_back({0, 0});
    Add(q, 0, 1, Net(q) * 1e-6, 0);
  }
  double Total() const { return m_at.back().second; }
  // The parameter at user length s along the curve (0 <= s <= Total()).
  double ParamAt(double s) const {
    // Finds the piece s falls in and goes linearly through it: with entries (0, 0), (0.5, 4), (1,
    // 6), s = 5 is halfway through the last, at parameter 0.75.
    const auto after =
        std::upper_bound(m_at.begin(), m_at.end(), s,
                         [](double v, const std::pair<double, double>& e) { return v < e.second; });
    if (after == m_at.end()) return 1;
    const auto before = after - 1;
    const double span = after->second - before->second;
    const double f = span > 0 ? (s - before->second) / span : 0;
    return before->first + (after->first - before->first) * f;
  }

 private:
  double Net(const DevicePoint* q) const {
    double net = 0;
    for (int i = 0; i < 3; ++i) net += UserLength(m_m, q[i + 1].x - q[i].x, q[i + 1].y - q[i].y);
    return net;
  }
  void Add(const DevicePoint* q, double t0, double t1, double tolerance, int depth) {
    const double chord = UserLength(m_m, q[3].x - q[0].x, q[3].y - q[0].y), net = Net(q);
    // The curve is no shorter than its chord and no longer than its control polygon, so their gap
    // bounds the error and their mean is the estimate. The negated test also ends the recursion
    // when a length is not a number.
    if (depth >= kMaxLengthSplits || !(net - chord > tolerance)) {
      m_at.push_back({t1, m_at.back().second + (chord + net) / 2});
      return;
    }
    DevicePoint first[4], second[4];
    SubCurve(q, 0, 0.5, first);
    SubCurve(q, 0.5, 1, second);
    const double mid = (t0 + t1) / 2;
    // The first half goes before the second so that m_at stays sorted for ParamAt's search; the
    // two halved tolerances add up to the one given.
    Add(first, t0, mid, tolerance / 2, depth + 1);
    Add(second, mid, t1, tolerance / 2, depth + 1);
  }

  const StrokeMeasure& m_m;
  std::vector<std::pair<double, double>> m_at;
};

// Walks subpaths through the pattern, writing their dashes.
class CDasher {
 public:
  CDasher(const StrokeMeasure& m, const double* dashes, size_t count, double offset, DashCap cap,
          size_t maxDashes)
      : m_m(m), m_dashes(dashes), m_count(count), m_cap(cap), m_maxDashes(maxDashes) {
    double period = 0;
    for (size_t i = 0; i < count; ++i) period += dashes[i];
    // With an odd count an entry is a dash in one round and a gap in the next, so {3} repeats only
    // after 6.
    if (count % 2) period *= 2;
    m_usable = count > 0 && period > 0 && std::isfinite(period) && std::isfinite(offset);
    if (!m_usable) return;
    // Brings the offset into one period, then walks to the entry it falls in: with {4, 2}, an
    // offset of -1 becomes 5, passes the 4 and starts in the gap with 1 left.
    offset = std::fmod(offset, period);
    if (offset < 0) offset += period;
    m_left = dashes[0];
    while (offset >= m_left) offset -= m_left, Next();
    m_left -= offset;
    m_startIndex = m_index, m_startLeft = m_left, m_startOn = m_on;
  }

  bool Usable() const { return m_usable; }

  // Dashes one subpath; false once there are too many.
  bool Subpath(DevicePoint start, const std::vector<Segment>& segments, bool closed) {
    // Each subpath starts the pattern anew from the saved state, but m_turns runs on, so the dash
    // limit holds for the whole path.
    m_index = m_startIndex, m_left = m_startLeft, m_on = m_startOn;
    m_pieces.clear();
    m_broken = false;
    m_at = start;
    if (m_on) Begin(start, segments.empty() ? DevicePoint{1, 0} : Direction(start, segments[0]));
    for (const Segment& s : segments)
      if (!Walk(s)) return false;
    if (closed && (m_at.x != start.x || m_at.y != start.y) && !Walk(Segment{false, {}, {}, start}))
      return false;
    if (m_on) m_pieces.push_back(std::move(m_piece));
    // On a closed subpath 10 long with {4, 2}, the dashes 0 to 4 and 6 to 10 become one, from 6
    // through the start to 4, with a join there and not two caps.
    if (closed && m_startOn && m_on && m_broken && m_pieces.size() > 1) {
      // The last dash runs on into the first, round the start.
      Piece& last = m_pieces.back();
      last.segments.insert(last.segments.end(), m_pieces[0].segments.begin(),
                           m_pieces[0].segments.end());
      last.length += m_pieces[0].length;
      m_pieces.erase(m_pieces.begin());
    }
    // If the pattern never turned, the whole outline is one dash and stays closed.
    for (const Piece& piece : m_pieces) Emit(piece, closed && !m_broken);
    return true;
  }

  CDevicePath out;

 private:
  struct Piece {
    DevicePoint start{0, 0}, direction{1, 0};
    std::vector<Segment> segments;
    double length = 0;
  };

  static DevicePoint Direction(DevicePoint from, const Segment& s) {
    if (!s.curve) return {s.p.x - from.x, s.p.y - from.y};
    const DevicePoint q[4] = {from, s.c1, s.c2, s.p};
    return Tangent(q, 0);
  }

  void Next() {
    m_index = (m_index + 1) % m_count;
    m_on = !m_on;
    m_left = m_dashes[m_index];
  }

  void Begin(DevicePoint at, DevicePoint direction) {
    m_piece = Piece();
    m_piece.start = at;
    m_piece.direction = direction;
  }

  // Steps to the next entry of the pattern at `at`, heading along `direction`.
  bool Turn(DevicePoint at, DevicePoint direction) {
    if (m_on) m_pieces.push_back(std::move(m_piece));
    Next();
    m_broken = true;
    if (m_on) Begin(at, direction);
    // A dash costs two turns, one into its gap and one out of it, hence twice the limit.
    return ++m_turns <= 2 * m_maxDashes;
  }

  bool Walk(const Segment& s) {
    const DevicePoint from = m_at;
    if (!s.curve) {
      const double length = UserLength(m_m, s.p.x - from.x, s.p.y - from.y);
      const DevicePoint direction{s.p.x - from.x, s.p.y - from.y};
      double done = 0;
      while (m_left < length - done) {
        done += m_left;
        // Each cut is placed from the line's own start, not from the last cut; length is above
        // zero whenever the loop runs.
        const DevicePoint p = Lerp(from, s.p, done / length);
        if (m_on) Add(Segment{false, {}, {}, p}, m_left);
        if (!Turn(p, direction)) return false;
      }
      if (m_on) Add(s, length - done);
      m_left -= length - done;
      m_at = s.p;
      return true;
    }
    const DevicePoint q[4] = {from, s.c1, s.c2, s.p};
    const CCurveLengths lengths(q, m_m);
    const double length = lengths.Total();
    double done = 0, t = 0;
    while (m_left < length - done) {
      done += m_left;
      // Rounding must not move the parameter back, and a dash of no length does not move it.
      // SubCurve needs a < b, so in that case the point stays and only the length is counted.
      const double next = std::max(t, lengths.ParamAt(done));
      DevicePoint part[4];
      if (next > t)
        SubCurve(q, t, next, part);
      else
        part[3] = m_at;
      if (m_on) Add(Segment{true, part[1], part[2], part[3]}, m_left, next > t);
      m_at = part[3];
      t = next;
      if (!Turn(part[3], Tangent(q, t))) return false;
    }
    if (m_on && t < 1) {
      DevicePoint part[4];
      SubCurve(q, t, 1, part);
      Add(Segment{true, part[1], part[2], s.p}, length - done);
    }
    m_left -= length - done;
    m_at = s.p;
    return true;
  }

  void Add(const Segment& s, double length, bool keep = true) {
    if (keep) m_piece.segments.push_back(s);
    m_piece.length += length;
    m_at = s.p;
  }

  void Emit(const Piece& piece, bool closed) {
    // A closed subpath of no length still goes out with its segments; an open dash of no length is
    // left to its cap.
    if (piece.length > 0 || (closed && !piece.segments.empty())) {
      out.MoveTo(piece.start);
      for (const Segment& s : piece.segments)
        if (s.curve)
          out.CurveTo(s.c1, s.c2, s.p);
        else
          out.LineTo(s.p);
      if (closed) out.Close();
      return;
    }
    // A dash of no length: a dot or a square turned along the path, as its cap draws.
    if (m_cap == DashCap::kRound) {
      // cairo draws a line of no length with round caps as a dot.
      out.MoveTo(piece.start);
      out.LineTo(piece.start);
    } else if (m_cap == DashCap::kSquare) {
      const double d = std::hypot(piece.direction.x, piece.direction.y);
      constexpr double kHalf = 1.0 / 32;  // device pixels, past cairo's 1/256
      const double ux = d > 0 ? piece.direction.x / d * kHalf : kHalf;
      const double uy = d > 0 ? piece.direction.y / d * kHalf : 0;
      out.MoveTo({piece.start.x - ux, piece.start.y - uy});
      out.LineTo({piece.start.x + ux, piece.start.y + uy});
    }
  }

  const StrokeMeasure& m_m;
  // Borrowed from the caller, whose array must outlive the dasher.
  const double* m_dashes;
  size_t m_count;
  DashCap m_cap;
  size_t m_maxDashes;
  bool m_usable = false;
  size_t m_startIndex = 0, m_index = 0;
  double m_startLeft = 0, m_left = 0;
  bool m_startOn = true, m_on = true;
  size_t m_turns = 0;
  bool m_broken = false;
  DevicePoint m_at{0, 0};
  Piece m_piece;
  std::vector<Piece> m_pieces;
};

}  // namespace

bool HasCurves(const CDevicePath& path) {
  for (const CDevicePath::Chunk& chunk : path.Chunks())
    if (std::find(chunk.ops.begin(), chunk.ops.end(), Op::kCurve) != chunk.ops.end()) return true;
  return false;
}

// *out is replaced only on success: a bad pattern, too many dashes or a failed output path returns
// false and leaves it as it was.
bool DashPath(const CDevicePath& path, const StrokeMeasure& measure, const double* dashes,
              size_t count, double offset, DashCap cap, size_t maxDashes, CDevicePath* out) {
  for (size_t i = 0; i < count; ++i)
    if (!(dashes[i] >= 0) || !std::isfinite(dashes[i])) return false;
  CDasher dasher(measure, dashes, count, offset, cap, maxDashes);
  if (!dasher.Usable()) return false;
  DevicePoint start{0, 0};
  std::vector<Segment> segments;
  bool open = false;
  const auto finish = [&](bool closed) {
    const bool fine = !open || dasher.Subpath(start, segments, closed);
    segments.clear();
    open = false;
    return fine;
  };
  for (const CDevicePath::Chunk& chunk : path.Chunks()) {
    // A move or a line takes one point, a curve three and a close none; p starts over with each
    // chunk, so an operation's points must lie in its own chunk.
    const DevicePoint* p = chunk.points.data();
    for (Op op : chunk.ops) {
      bool fine = true;
      if (op == Op::kMove) {
        fine = finish(false);
        start = *p++;
        open = true;
      } else if (op == Op::kLine) {
        segments.push_back(Segment{false, {}, {}, *p++});
      } else if (op == Op::kCurve) {
        segments.push_back(Segment{true, p[0], p[1], p[2]});
        p += 3;
      } else {
        fine = finish(true);
      }
      if (!fine) return false;
    }
  }
  // The last subpath has no move after it to end it, so it is dashed here.
  if (!finish(false) || dasher.out.Failed()) return false;
  *out = std::move(dasher.out);
  return true;
}

}  // namespace raster
}  // namespace NSPictor

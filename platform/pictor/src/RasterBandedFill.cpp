// A long path filled in bands of device rows.
#include "RasterBandedFill_p.h"

#include <algorithm>
#include <cmath>

namespace NSPictor {
namespace raster {
namespace {

using Op = CDevicePath::Op;

// Writes one band's part of the path into cairo's current path. A segment reaches the band
// when its points (a curve's hull) come inside the band's rows; the others are left out, and
// the part is joined again by a line from where it stopped to where it goes on. Both ends
// of such a line lie on the side of the band that the left-out segments stayed on (they
// cannot cross the band without reaching it), so the line does too.
class CBandWriter {
 public:
  CBandWriter(cairo_t* cr, double top, double bottom) : m_cr(cr), m_top(top), m_bottom(bottom) {}

  bool Reaches(double low, double high) const { return high > m_top && low < m_bottom; }

  void Write(const CDevicePath::Chunk& chunk) {
    if (chunk.plain && !Reaches(chunk.top, chunk.bottom)) {
      m_current = chunk.points.back();
      return;
    }
    const DevicePoint* p = chunk.points.data();
    for (Op op : chunk.ops) {
      if (op == Op::kMove) Move(*p++);
      if (op == Op::kLine) Line(*p++);
      if (op == Op::kCurve) Curve(p), p += 3;
      if (op == Op::kClose) EndSubpath();
    }
  }

  // The fill closes every subpath: its closing line is a segment like the others.
  void EndSubpath() {
    if (m_current.x != m_start.x || m_current.y != m_start.y) Line(m_start);
    m_started = false;
  }

 private:
  void Move(DevicePoint p) {
    EndSubpath();
    m_current = m_start = p;
  }

  void Line(DevicePoint p) {
    if (Reaches(std::min(m_current.y, p.y), std::max(m_current.y, p.y))) {
      JoinAt(m_current);
      cairo_line_to(m_cr, p.x, p.y);
      m_last = p;
    }
    m_current = p;
  }

  void Curve(const DevicePoint* c) {
    const double low = std::min({m_current.y, c[0].y, c[1].y, c[2].y});
    const double high = std::max({m_current.y, c[0].y, c[1].y, c[2].y});
    if (Reaches(low, high)) {
      JoinAt(m_current);
      cairo_curve_to(m_cr, c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y);
      m_last = c[2];
    }
    m_current = c[2];
  }

  void JoinAt(DevicePoint p) {
    if (!m_started) {
      cairo_move_to(m_cr, p.x, p.y);
      m_started = true;
    } else if (p.x != m_last.x || p.y != m_last.y) {
      cairo_line_to(m_cr, p.x, p.y);
    }
  }

  cairo_t* m_cr;
  double m_top, m_bottom;
  DevicePoint m_current{0, 0}, m_start{0, 0}, m_last{0, 0};
  bool m_started = false;  // the band's copy of the current subpath has begun
};

// Operators that change the target where the path does not cover, all over the clip: such
// fills go to cairo whole.
bool Unbounded(cairo_operator_t op) {
  return op == CAIRO_OPERATOR_IN || op == CAIRO_OPERATOR_OUT || op == CAIRO_OPERATOR_DEST_IN ||
         op == CAIRO_OPERATOR_DEST_ATOP;
}

// Past this many device pixels from the origin cairo's fixed point runs out of room (and
// its clipping of such edges has been seen to fail): such paths go to cairo whole.
constexpr double kMaxBandedCoordinate = 4194304;

bool WithinRange(const double box[4]) {
  return std::max({-box[0], -box[1], box[2], box[3]}) <= kMaxBandedCoordinate;
}

int RowsPerBand(size_t segments, double height) {
  const double bands = std::ceil(double(segments) / double(kBandedFillSegments / 2));
  return int(std::clamp(std::ceil(height / std::max(bands, 1.0)), 1.0, height));
}

void FillBand(cairo_t* cr, const CDevicePath& path, const double clip[4], double top,
              double bottom) {
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, clip[0], top, clip[2] - clip[0], bottom - top);
  cairo_clip(cr);
  CBandWriter writer(cr, top, bottom);
  for (const CDevicePath::Chunk& chunk : path.Chunks()) writer.Write(chunk);
  writer.EndSubpath();
  cairo_fill(cr);
  cairo_restore(cr);
}

void FillWhole(cairo_t* cr, const CDevicePath& path) {
  cairo_new_path(cr);
  path.AppendTo(cr);
  cairo_fill(cr);
}

}  // namespace

void FillInBands(cairo_t* cr, const CDevicePath& path, int rows) {
  double box[4];
  if (path.Failed() || !path.Bounds(box)) return;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  if (!WithinRange(box) || Unbounded(cairo_get_operator(cr))) {
    FillWhole(cr, path);
    cairo_restore(cr);
    return;
  }
  double clip[4];
  cairo_clip_extents(cr, &clip[0], &clip[1], &clip[2], &clip[3]);
  clip[0] = std::floor(clip[0]), clip[2] = std::ceil(clip[2]);
  const double top = std::floor(std::max(box[1], clip[1]));
  const double bottom = std::ceil(std::min(box[3], clip[3]));
  if (bottom > top && clip[2] > clip[0]) {
    const int step = rows > 0 ? rows : RowsPerBand(path.Segments(), bottom - top);
    for (double y = top; y < bottom; y += step)
      FillBand(cr, path, clip, y, std::min(y + step, bottom));
  }
  cairo_new_path(cr);
  cairo_restore(cr);
}

}  // namespace raster
}  // namespace NSPictor

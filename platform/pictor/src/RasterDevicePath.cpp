// A path in device pixels, kept in chunks with their vertical extents.
#include "RasterDevicePath_p.h"

#include <algorithm>
#include <new>

namespace NSPictor {
namespace raster {

// Every op goes in here, so chunk extents, box and failure are kept in one place. The caller
// updates the current point afterwards, so m_current still holds where this segment starts.
void CDevicePath::Add(Op op, const DevicePoint* points, size_t count) {
  if (m_failed) return;
  try {
    // An op's points stay in one chunk: with 4093 stored a curve still fits (4096), with 4094 it
    // would make 4097 and opens a new chunk. A close adds no points, so it stays in the chunk
    // already open.
    if (m_chunks.empty() || m_chunks.back().points.size() + count > kChunkPoints) {
      m_chunks.emplace_back();
      Chunk& fresh = m_chunks.back();
      fresh.points.reserve(kChunkPoints);
      fresh.ops.reserve(kChunkPoints);
      // The chunk's first segment starts from the point before it.
      if (m_hasCurrent) fresh.top = fresh.bottom = m_current.y;
    }
    Chunk& chunk = m_chunks.back();
    chunk.ops.push_back(op);
    // One move or close makes the chunk not plain for good. A close draws back to the subpath's
    // start, which may lie in an earlier chunk and outside this one's extent.
    chunk.plain = chunk.plain && (op == Op::kLine || op == Op::kCurve);
    for (size_t i = 0; i < count; ++i) {
      const DevicePoint p = points[i];
      chunk.points.push_back(p);
      chunk.top = std::min(chunk.top, p.y), chunk.bottom = std::max(chunk.bottom, p.y);
      m_box[0] = std::min(m_box[0], p.x), m_box[1] = std::min(m_box[1], p.y);
      m_box[2] = std::max(m_box[2], p.x), m_box[3] = std::max(m_box[3], p.y);
    }
  } catch (const std::bad_alloc&) {
    // The mark stays until Clear, and each later Add returns at once.
    m_failed = true;
  }
}

void CDevicePath::MoveTo(DevicePoint p) {
  const bool replaces = !m_chunks.empty() && !m_chunks.back().ops.empty() &&
                        m_chunks.back().ops.back() == Op::kMove && !m_failed;
  if (replaces) {
    // The box may keep the replaced point: it only bounds the path.
    Chunk& chunk = m_chunks.back();
    // The last op is a move, so the chunk's last point is that move's and can be overwritten.
    chunk.points.back() = p;
    chunk.top = std::min(chunk.top, p.y), chunk.bottom = std::max(chunk.bottom, p.y);
    m_box[0] = std::min(m_box[0], p.x), m_box[1] = std::min(m_box[1], p.y);
    m_box[2] = std::max(m_box[2], p.x), m_box[3] = std::max(m_box[3], p.y);
  } else {
    Add(Op::kMove, &p, 1);
  }
  m_current = m_start = p;
  m_hasCurrent = true;
  m_afterClose = false;
}

// Close leaves the move unwritten until drawing goes on, so an explicit MoveTo after a close
// leaves no spare move behind.
void CDevicePath::MoveAfterClose() {
  if (!m_afterClose) return;
  Add(Op::kMove, &m_start, 1);
  m_afterClose = false;
}

void CDevicePath::LineTo(DevicePoint p) {
  if (!m_hasCurrent) return MoveTo(p);
  MoveAfterClose();
  Add(Op::kLine, &p, 1);
  m_current = p;
  ++m_segments;
}

void CDevicePath::CurveTo(DevicePoint a, DevicePoint b, DevicePoint c) {
  if (!m_hasCurrent) MoveTo(a);
  MoveAfterClose();
  const DevicePoint points[3] = {a, b, c};
  Add(Op::kCurve, points, 3);
  m_current = c;
  ++m_segments;
}

void CDevicePath::Close() {
  if (!m_hasCurrent || m_afterClose) return;
  Add(Op::kClose, nullptr, 0);
  m_current = m_start;
  m_afterClose = true;
  ++m_segments;
}

// Assigning a fresh path also resets the failure mark, the box and the segment count.
void CDevicePath::Clear() { *this = CDevicePath(); }

bool CDevicePath::Bounds(double box[4]) const {
  // The box starts inverted (infinite left, minus infinite right), so this also refuses a path
  // whose points never narrowed it, and NaN.
  if (m_chunks.empty() || !(m_box[0] <= m_box[2])) return false;
  std::copy(m_box, m_box + 4, box);
  return true;
}

void CDevicePath::Append(const cairo_path_t& path, bool continues) {
  // An element's length counts its header as well as its points, so d[0] is the header and points
  // start at d[1].
  for (int i = 0; i < path.num_data; i += path.data[i].header.length) {
    const cairo_path_data_t* d = &path.data[i];
    const auto at = [d](int k) { return DevicePoint{d[k].point.x, d[k].point.y}; };
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO:
        if (!(continues && i == 0 && m_hasCurrent)) MoveTo(at(1));
        break;
      case CAIRO_PATH_LINE_TO: LineTo(at(1)); break;
      case CAIRO_PATH_CURVE_TO: CurveTo(at(1), at(2), at(3)); break;
      case CAIRO_PATH_CLOSE_PATH: Close(); break;
    }
  }
}

void CDevicePath::AppendTo(cairo_t* cr) const {
  for (const Chunk& chunk : m_chunks) {
    // Ops carry no index to their points; p must advance by exactly what each op stored: one,
    // three for a curve, none for a close.
    const DevicePoint* p = chunk.points.data();
    for (Op op : chunk.ops) {
      if (op == Op::kMove) cairo_move_to(cr, p->x, p->y), p += 1;
      if (op == Op::kLine) cairo_line_to(cr, p->x, p->y), p += 1;
      if (op == Op::kCurve) cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y), p += 3;
      if (op == Op::kClose) cairo_close_path(cr);
    }
  }
}

}  // namespace raster
}  // namespace NSPictor

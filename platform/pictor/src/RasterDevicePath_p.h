// Not part of the interface. A path kept by the raster renderer in device pixels instead of
// in cairo: lines, curves, moves and closes as cairo would hold them (a move after a close
// where drawing goes on; a second move replaces the first), in chunks of a few thousand
// points with each chunk's vertical extent, so that a fill in bands can pass over the
// chunks that stay above or below a band without looking at their segments.
//
// Owner: the raster renderer, one per renderer. Thread: the renderer's. Failure: when memory
// runs out the path is marked failed and takes nothing more (as a cairo context in error
// draws nothing); nothing is thrown.
#pragma once

#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace NSPictor {
namespace raster {

struct DevicePoint {
  double x, y;
};

class CDevicePath {
 public:
  enum class Op : uint8_t { kMove, kLine, kCurve, kClose };
  // Points per chunk (a curve's three never straddle two chunks).
  static constexpr size_t kChunkPoints = 4096;
  // `top` and `bottom` cover the chunk's points and the point its first segment starts
  // from; `plain`: the chunk holds only lines and curves.
  struct Chunk {
    std::vector<Op> ops;
    std::vector<DevicePoint> points;
    double top = HUGE_VAL, bottom = -HUGE_VAL;
    bool plain = true;
  };

  void MoveTo(DevicePoint p);
  // Without a current point, LineTo moves and CurveTo moves to its first control point.
  void LineTo(DevicePoint p);
  void CurveTo(DevicePoint a, DevicePoint b, DevicePoint c);
  void Close();
  void Clear();

  bool Empty() const { return m_chunks.empty(); }
  bool Failed() const { return m_failed; }
  bool HasCurrentPoint() const { return m_hasCurrent; }
  DevicePoint CurrentPoint() const { return m_current; }
  // Lines, curves and closes.
  size_t Segments() const { return m_segments; }
  // The box of every point (x0, y0, x1, y1); false when the path is empty.
  bool Bounds(double box[4]) const;
  const std::vector<Chunk>& Chunks() const { return m_chunks; }

  // Appends a path cairo copied under the identity matrix; with `continues`, its first move
  // (to where this path stands) is left out, so that the current subpath goes on.
  void Append(const cairo_path_t& path, bool continues);
  // Appends the path to `cr`'s current path; `cr` has the identity matrix.
  void AppendTo(cairo_t* cr) const;

 private:
  void Add(Op op, const DevicePoint* points, size_t count);
  void MoveAfterClose();

  std::vector<Chunk> m_chunks;
  DevicePoint m_current{0, 0}, m_start{0, 0};
  bool m_hasCurrent = false, m_afterClose = false, m_failed = false;
  size_t m_segments = 0;
  double m_box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

}  // namespace raster
}  // namespace NSPictor

// Upright rectangle clips widened to whole device pixels.
#include "RasterClipEdges_p.h"

#include <array>
#include <cmath>
#include <memory>

#include "OwnedSurface_p.h"

namespace NSPictor {
namespace raster {
namespace {

// An edge this near a pixel's border (a fraction of a pixel) keeps to that border, so that
// rounding in the path's numbers does not take a row of pixels the rectangle hardly touches.
constexpr double kEdgeSlack = 1.0 / 32;

struct Point {
  double x, y;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// The four corners of a path of one closed quadrilateral: a move, three or four lines (the
// fourth back to the start), then at most a close and the move cairo adds after it.
bool FourCorners(const cairo_path_t& path, std::array<Point, 4>* corners) {
  if (path.status != CAIRO_STATUS_SUCCESS) return false;
  Point points[5];
  int count = 0;
  bool closed = false;
  for (int i = 0; i < path.num_data; i += path.data[i].header.length) {
    const cairo_path_data_type_t type = path.data[i].header.type;
    if (type == CAIRO_PATH_CLOSE_PATH && count > 0 && !closed) {
      closed = true;
      continue;
    }
    if (type != CAIRO_PATH_MOVE_TO && type != CAIRO_PATH_LINE_TO) return false;
    const Point p{path.data[i + 1].point.x, path.data[i + 1].point.y};
    if (type == CAIRO_PATH_MOVE_TO && count == 0) {
      points[count++] = p;
    } else if (type == CAIRO_PATH_MOVE_TO && closed && p == points[0]) {
      continue;  // the start of the (empty) next subpath
    } else if (type == CAIRO_PATH_LINE_TO && count > 0 && count < 5 && !closed) {
      points[count++] = p;
    } else {
      return false;
    }
  }
  if (count == 5 && points[4] == points[0]) count = 4;
  if (count != 4) return false;
  for (int i = 0; i < 4; ++i) (*corners)[size_t(i)] = points[i];
  return true;
}

// True when the corners, in order, go round a rectangle of non-zero area whose sides run
// along the axes; sets its box (left, top, right, bottom).
bool UprightBox(const std::array<Point, 4>& c, double box[4]) {
  box[0] = std::fmin(std::fmin(c[0].x, c[1].x), std::fmin(c[2].x, c[3].x));
  box[1] = std::fmin(std::fmin(c[0].y, c[1].y), std::fmin(c[2].y, c[3].y));
  box[2] = std::fmax(std::fmax(c[0].x, c[1].x), std::fmax(c[2].x, c[3].x));
  box[3] = std::fmax(std::fmax(c[0].y, c[1].y), std::fmax(c[2].y, c[3].y));
  if (!(box[2] > box[0]) || !(box[3] > box[1])) return false;
  for (size_t i = 0; i < 4; ++i) {
    const Point& p = c[i];
    const Point& next = c[(i + 1) % 4];
    const bool corner = (p.x == box[0] || p.x == box[2]) && (p.y == box[1] || p.y == box[3]);
    // Each side moves along one axis only.
    if (!corner || (p.x == next.x) == (p.y == next.y)) return false;
  }
  return true;
}

// The whole pixels [*from, *to) a side from lo to hi touches.
void WholePixels(double lo, double hi, double* from, double* to) {
  *from = std::floor(lo + kEdgeSlack);
  *to = std::ceil(hi - kEdgeSlack);
  if (*to <= *from) *from = std::floor(lo), *to = std::ceil(hi);
}

}  // namespace

void WidenUprightRectangleToPixels(cairo_t* cr) {
  const OwnedPath path(cairo_copy_path(cr));
  std::array<Point, 4> corners;
  double box[4];
  if (!path || !FourCorners(*path, &corners) || !UprightBox(corners, box)) return;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  WholePixels(box[0], box[2], &x0, &x1);
  WholePixels(box[1], box[3], &y0, &y1);
  cairo_new_path(cr);
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
}

}  // namespace raster
}  // namespace NSPictor

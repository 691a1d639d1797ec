// Not part of the interface. Paths cut down to a box a little larger than the device before
// they reach cairo: cairo keeps path points in 24.8 fixed point and pixman fills in 16.16,
// so points past 2^15 to 2^23 device pixels wrap around and a shape lands elsewhere or
// vanishes. Inside the box every cut path covers (fill) or draws (stroke, with the box
// wider than the pen reaches) exactly what the whole path did.
//
// Thread: any; no state. Failure: none; memory running out marks the answer failed, as
// CDevicePath does.
#pragma once

#include <cairo.h>

#include "RasterDevicePath_p.h"

namespace NSPictor {
namespace raster {

// Device points farther than this outside the target make a path go through CutToGuard.
constexpr double kGuardSlack = 4096;

// The farthest a stroke's guard reaches past the target for a wide pen: a path cut there and
// stroked keeps its outline (twice as far out) inside cairo's 24.8 fixed point.
constexpr double kMaxPenReach = 1 << 21;

// Whether `box` (x0, y0, x1, y1) lies inside `guard`.
bool InsideGuard(const double box[4], const double guard[4]);

// `path` cut to `guard` (x0, y0, x1, y1) for a fill or a clip: every subpath counts as
// closed and the answer winds around each point inside the guard as the path did. What lay
// outside becomes lines along the guard's edges. Curves whose control points lie inside stay
// curves; the others are split until their pieces lie inside or beyond an edge (then
// straight), at most a few dozen times.
CDevicePath CutToGuard(const CDevicePath& path, const double guard[4]);

// How a stroke measures its path: device pixels to user units (the linear part of the
// inverse matrix, xx, yx, xy, yy as cairo orders them) and the dash pattern's length in
// user units (0: not dashed).
struct StrokeMeasure {
  double inverse[4] = {1, 0, 0, 1};
  double period = 0;
};

// The user length of the device step (dx, dy).
double UserLength(const StrokeMeasure& m, double dx, double dy);

// `path` cut to `guard` for a stroke: what runs outside is replaced by lines along the
// guard's edges as long (in user units, modulo the dash pattern) as what they replace, so
// dashes on the device stay where they were. A closed subpath stays closed when it starts
// inside the guard.
CDevicePath CutStrokeToGuard(const CDevicePath& path, const double guard[4],
                             const StrokeMeasure& measure);

// Appends the rectangle (x, y, w, h) of cr's current user space to its path, cut to `guard`
// in device pixels.
void AppendRectangle(cairo_t* cr, double x, double y, double w, double h, const double guard[4]);

// Clips `cr` (whatever its matrix) to the rectangle (x, y, w, h) of its current user space,
// cut to `guard` in device pixels first; cr's path is lost.
void ClipToRectangle(cairo_t* cr, double x, double y, double w, double h, const double guard[4]);

}  // namespace raster
}  // namespace NSPictor

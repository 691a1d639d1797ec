// Not part of the interface. The fill of a path too long to hand cairo whole: cairo makes
// edges for every segment of a path it fills, twice over, all at once; filled in bands of
// device rows, each band gets only the segments that reach its rows.
//
// Thread: the renderer's. Failure: none reported; cairo's own errors stay in `cr` as after
// cairo_fill.
#pragma once

#include <cairo.h>

#include "RasterDevicePath_p.h"

namespace NSPictor {
namespace raster {

// Paths with more segments than this are kept in device pixels and filled in bands.
constexpr size_t kBandedFillSegments = 50000;

// Fills `path` (device pixels) as cairo_fill would with `cr`'s source, operator, fill rule,
// antialiasing, tolerance and clip, in bands of `rows` device rows (0: rows for about
// kBandedFillSegments / 2 segments a band, if they spread evenly). Each band is clipped to
// its rows and given the segments that reach them whole; a run of segments that stays above
// (or below) the band becomes one line between its ends, which lies above (below) it too
// and so changes no winding inside. A path reaching millions of pixels away, or a fill
// with an operator that changes what the path does not cover, goes to cairo whole. `cr`'s current path is lost; its state is kept.
void FillInBands(cairo_t* cr, const CDevicePath& path, int rows = 0);

}  // namespace raster
}  // namespace NSPictor

// Clips of the raster renderer laid on the pixel grid.
//
// Thread: the renderer's. Failure: none; a path that is no upright rectangle is left as it is.
#pragma once

#include <cairo.h>

namespace NSPictor {
namespace raster {

// When the current path (in device pixels: the identity matrix in force) is one rectangle
// whose sides run along the device's axes, replaces it by that rectangle widened to every
// pixel it touches, as PDF viewers clip to an upright rectangle. Other paths stay.
void WidenUprightRectangleToPixels(cairo_t* cr);

}  // namespace raster
}  // namespace NSPictor

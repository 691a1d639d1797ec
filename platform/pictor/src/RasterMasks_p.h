// Soft masks of the raster renderer: a finished group turned into an 8-bit mask surface.
//
// Thread: the renderer's. Failure: null when cairo cannot make the surface (the caller then
// draws without a mask).
#pragma once

#include <cairo.h>

#include "pictor/PictorRenderer.h"

namespace NSPictor {

// A new A8 surface of width x height pixels (the caller destroys it) from `group`, a pattern
// in device pixels: its luminosity over the opaque backdrop, or its alpha, through the
// transfer table.
cairo_surface_t* SoftMaskSurface(cairo_pattern_t* group, int width, int height,
                                 const SoftMaskInfo& info);

}  // namespace NSPictor

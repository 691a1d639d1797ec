// The raster renderer's shading brushes as cairo patterns.
//
// Thread: the renderer's. Failure: null for a description that has nothing to paint.
#pragma once

#include <cairo.h>

#include "pictor/PictorRenderer.h"

namespace NSPictor {

// A new pattern (the caller destroys it) in device space, for the description's user space
// mapped by `toDevice`. Device space keeps pixman's fixed-point transforms in range when the
// user space is tiny or huge; null also for a user space that maps to no area.
cairo_pattern_t* ShadingPattern(const ShadingBrushInfo& info, const cairo_matrix_t& toDevice);

}  // namespace NSPictor

// The raster renderer's shading brushes as cairo patterns.
//
// Thread: the renderer's. Failure: null for a description that has nothing to paint.
#pragma once

#include <cairo.h>

#include "pictor/PictorRenderer.h"

namespace NSPictor {

// A new pattern (the caller destroys it) in the user space of the description.
cairo_pattern_t* ShadingPattern(const ShadingBrushInfo& info);

}  // namespace NSPictor

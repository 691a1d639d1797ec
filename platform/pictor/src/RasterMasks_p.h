// Soft masks of the raster renderer: a finished group turned into an 8-bit mask surface.
//
// Thread: the renderer's. Failure: null when cairo cannot make the surface (the caller then
// draws without a mask).
#pragma once

#include <cairo.h>

#include <cstdint>

#include "pictor/PictorRenderer.h"

namespace NSPictor {

// PDF's luminosity of a colour word (0xAARRGGBB): 0.30 R + 0.59 G + 0.11 B, rounded. It is
// linear, so a premultiplied colour gives the premultiplied grey.
uint8_t Luminosity(uint32_t pixel);

// The device pixels a mask from `group` needs: the group's own layer (the clip's extents
// when it began) when the mask is 0 outside it, else the whole page of width x height.
struct MaskBounds {
  int x = 0, y = 0, width = 0, height = 0;
};
MaskBounds SoftMaskBounds(cairo_pattern_t* group, int width, int height, const SoftMaskInfo& info);

// A new A8 surface over `bounds` (its device offset places it; the caller destroys it) from
// `group`, a pattern in device pixels: its luminosity over the opaque backdrop, or its
// alpha, through the transfer table.
cairo_surface_t* SoftMaskSurface(cairo_pattern_t* group, const MaskBounds& bounds,
                                 const SoftMaskInfo& info);

}  // namespace NSPictor

// The raster renderer's texture and hatch brushes as cairo patterns in the renderer's user
// space (millimetres, y down). Thread: the renderer's. Failure: null when the picture cannot
// be read or made.
#pragma once

#include <cairo.h>

#include <string>

namespace NSPictor {

// The named hatch's 8 x 8 cells over a tile of `tile` mm, the lines in colour 1 and alpha 1,
// the background in colour 2 and alpha 2 (colours 0x00BBGGRR); tiles start at (0, originY),
// the page's lower left corner, as the PDF writer's hatch patterns do.
cairo_pattern_t* HatchPattern(const std::wstring& name, long colour1, long alpha1, long colour2,
                              long alpha2, double tile, double originY);

// The picture file of a texture brush (a raster picture, or a metafile rastered at the
// device's resolution) with its alpha scaled by `alpha`: stretched over the rectangle once
// (nothing outside it), or, when `tile`, repeated at 96 pixels an inch from the rectangle's
// lower left corner.
// `pixelsPerMm` is the device's resolution, for metafiles.
cairo_pattern_t* TexturePattern(const std::wstring& path, bool tile, long alpha, double x,
                                double y, double w, double h, double pixelsPerMm);

}  // namespace NSPictor

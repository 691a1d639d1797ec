// A page of a drawing document drawn over a background into pixels the caller holds, the
// step under DovoviConvertToPixels for callers that keep the pixels in memory of their own.
//
// Thread: the document's. Failure: false when the page does not exist, its size is not
// positive or the raster renderer refuses `width` x `height`; the pixels are then undefined.
#pragma once

#include <cstdint>

class IDovoviDrawingFile;

namespace NSPictor {

// Draws page `page` (from 0) of `file` over `backgroundColour` (0xRRGGBB; transparent
// instead when `withAlpha`) into `pixels`: `width` x `height` rows of blue, green, red and
// alpha, top row first. The page fills the pixels; with `dotsPerInch` above 0 it is drawn at
// that resolution instead, from the top left corner, so that a page of no whole number of
// pixels keeps its scale and leaves the rest of the last row and column.
bool DrawPagePixels(IDovoviDrawingFile* file, int page, uint8_t* pixels, int width, int height,
                    int backgroundColour, bool withAlpha, double dotsPerInch = 0);

}  // namespace NSPictor

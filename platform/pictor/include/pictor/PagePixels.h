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
// alpha, top row first.
bool DrawPagePixels(IDovoviDrawingFile* file, int page, uint8_t* pixels, int width, int height,
                    int backgroundColour, bool withAlpha);

}  // namespace NSPictor

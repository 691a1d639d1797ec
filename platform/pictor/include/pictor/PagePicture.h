// A whole page handed to a renderer as one picture: the drawing documents whose pages come
// from another library's rasteriser (DjVu, XPS) draw through these two steps.
//
// Thread: any; each call uses only its arguments. Failure: PagePictureSize answers 0 x 0 for
// a size that is not positive and finite; DrawPagePicture answers the renderer's 1.
#pragma once

#include <cstdint>

class IRenderer;

namespace NSPictor {

// The most pixels a page picture may hold (2^26, 256 MiB of 32-bit samples); larger pages
// are drawn at a lower resolution.
constexpr uint64_t kMaxPagePicturePixels = uint64_t(1) << 26;
// The longest side: the most cairo draws a page into (a worker's surface) and paints the
// picture from correctly; IPictorRenderer::kMaxFrameSide.
constexpr int kMaxPagePictureSide = 32766;

struct PictureSize {
  int width = 0;
  int height = 0;
};

// The pixels of a page of `width` x `height` units at `unitsPerInch` drawn at `dpi`, shrunk
// evenly to stay within kMaxPagePicturePixels and kMaxPagePictureSide; each side at least 1.
PictureSize PagePictureSize(double width, double height, double unitsPerInch, double dpi);

// Draws `pixels` (new[] rows of blue-green-red-alpha, top row first, straight alpha; taken
// over and freed here) stretched over the renderer's whole page.
long DrawPagePicture(IRenderer* renderer, uint8_t* pixels, int width, int height);

}  // namespace NSPictor

/*
 * Works out how many pixels a page takes at a given resolution, within a side limit and an area
 * limit, and stretches a pixel buffer over a renderer's whole page. The two functions share no
 * state.
 */
#include "pictor/PagePicture.h"

#include <algorithm>
#include <cmath>

#include "pictor/GrObjectPtr.h"
#include "pictor/IRenderer.h"
#include "pictor/Image.h"
#include "pictor/PictorRenderer.h"

namespace NSPictor {

static_assert(kMaxPagePictureSide == IPictorRenderer::kMaxFrameSide,
              "a page picture is drawn in one frame");

PictureSize PagePictureSize(double width, double height, double unitsPerInch, double dpi) {
  PictureSize size;
  // Written as !(value > 0) so that NaN is refused along with zero and negative values.
  for (double value : {width, height, unitsPerInch, dpi})
    if (!(value > 0) || !std::isfinite(value)) return size;
  const double w = width / unitsPerInch * dpi, h = height / unitsPerInch * dpi;
  if (!std::isfinite(w * h)) return size;
  // Shrinking both sides by the same factor keeps the page's shape.
  double shrink = 1;
  shrink = std::min(shrink, kMaxPagePictureSide / w);
  shrink = std::min(shrink, kMaxPagePictureSide / h);
  // Both sides shrink together, so the area falls with the square of the factor, hence the root.
  shrink = std::min(shrink, std::sqrt(double(kMaxPagePicturePixels) / (w * h)));
  size.width = std::clamp(int(std::floor(w * shrink + 0.5)), 1, kMaxPagePictureSide);
  size.height = std::clamp(int(std::floor(h * shrink + 0.5)), 1, kMaxPagePictureSide);
  // Rounding up, or raising a thin side to 1, can push the area just past the limit, so the longer
  // side gives up single pixels.
  while (uint64_t(size.width) * uint64_t(size.height) > kMaxPagePicturePixels) {
    if (size.width >= size.height)
      --size.width;
    else
      --size.height;
  }
  return size;
}

long DrawPagePicture(IRenderer* renderer, uint8_t* pixels, int width, int height) {
  const GrObjectPtr<Aggplus::CImage> image(new Aggplus::CImage());
  image->Create(pixels, uint32_t(width), uint32_t(height), 4 * width);
  double pageWidth = 0, pageHeight = 0;
  renderer->get_Width(&pageWidth);
  renderer->get_Height(&pageHeight);
  return renderer->DrawImage(image.get(), 0, 0, pageWidth, pageHeight);
}

}  // namespace NSPictor

#include "reader/ReducedDecoding.h"

#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "core/Stream.h"
#include "core/filter-dct.h"

namespace Lectio {

int ReducedDecodingFactor(int width, int height, const Reduction& reduction) {
  const int wantWidth = reduction.outWidth > 0 ? reduction.outWidth : width;
  const int wantHeight = reduction.outHeight > 0 ? reduction.outHeight : height;
  for (int factor = 8; factor > 1; factor /= 2) {
    if ((width + factor - 1) / factor >= wantWidth && (height + factor - 1) / factor >= wantHeight)
      return factor;
  }
  return 1;
}

SampleSize StartImageSamples(Stream* str, int width, int height, const ImageColorMap& map,
                             bool colourKey, const Reduction& reduction) {
  const int factor = ReducedDecodingFactor(width, height, reduction);
  // Means of palette indices or of samples tested against a colour key mean nothing.
  const bool averageable = !colourKey && map.getBits() == 8 &&
                           map.getColorSpace()->getMode() != csIndexed;
  DCTStream* dct = str->getKind() == streamKindDCT && averageable && factor > 1
                       ? static_cast<DCTStream*>(str)
                       : nullptr;
  if (dct) dct->requestReduction(factor, width, height, map.getNumPixelComps());
  str->reset();
  if (!dct || dct->reduction() == 1) return {width, height};
  const int applied = dct->reduction();
  return {(width + applied - 1) / applied, (height + applied - 1) / applied};
}

}  // namespace Lectio

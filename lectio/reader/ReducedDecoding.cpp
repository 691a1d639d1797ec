/*
 * Picks a power-of-two reduction from the image and output sizes, offers it to a DCT or JPX
 * decoder, and resets the stream. The row size handed back follows from the factor the decoder
 * reports after the reset, not from the one requested.
 */
#include "reader/ReducedDecoding.h"

#include "content/colour/GfxColorSpace.h"
#include "content/colour/ImageColorMap.h"
#include "core/Stream.h"
#include "core/JPXStream2.h"
#include "core/filter-dct.h"

namespace Lectio {

int ReducedDecodingFactor(int width, int height, const Reduction& reduction, int largest) {
  // An output size of zero or less counts as the full size, which rules out reduction for a side
  // longer than one sample.
  const int wantWidth = reduction.outWidth > 0 ? reduction.outWidth : width;
  const int wantHeight = reduction.outHeight > 0 ? reduction.outHeight : height;
  for (int factor = largest; factor > 1; factor /= 2) {
    // For 1000 x 600 samples and a wanted 200 x 150, factor 8 leaves only 125 across, while 4
    // leaves 250 x 150 and is returned.
    if ((width + factor - 1) / factor >= wantWidth && (height + factor - 1) / factor >= wantHeight)
      return factor;
  }
  return 1;
}

namespace {

// Asks str's decoder for a reduced decode when it can give one; answers the decoder's
// reduction after the reset (1: none).
int ResetReduced(Stream* str, int width, int height, int components, const Reduction& reduction) {
  if (str->getKind() == streamKindDCT) {
    auto* dct = static_cast<DCTStream*>(str);
    const int factor = ReducedDecodingFactor(width, height, reduction, kLargestDctFactor);
    if (factor > 1) dct->requestReduction(factor, width, height, components);
    str->reset();
    return dct->reduction();
  }
  if (str->getKind() == streamKindJPX) {
    auto* jpx = static_cast<JPXStream2*>(str);
    jpx->requestReduction(ReducedDecodingFactor(width, height, reduction, kLargestJpxFactor));
    str->reset();
    return jpx->reduction();
  }
  str->reset();
  return 1;
}

}  // namespace

SampleSize StartImageSamples(Stream* str, int width, int height, const ImageColorMap& map,
                             bool colourKey, const Reduction& reduction) {
  // Means of palette indices or of samples tested against a colour key mean nothing.
  const bool averageable = !colourKey && map.getBits() == 8 &&
                           map.getColorSpace()->getMode() != csIndexed;
  if (!averageable) {
    str->reset();
    return {width, height};
  }
  const int applied = ResetReduced(str, width, height, map.getNumPixelComps(), reduction);
  // Rounds up so that a partial last block still counts: 1001 samples reduced by 4 give 251. A
  // factor of 1 leaves the size unchanged.
  return {(width + applied - 1) / applied, (height + applied - 1) / applied};
}

}  // namespace Lectio

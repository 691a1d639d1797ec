// Images whose decoder can itself deliver fewer samples: a DCT (JPEG) image drawn small is
// decoded reduced by 2, 4 or 8 each way, a JPEG 2000 one at a lower resolution level (by 2
// up to 32), the largest factor that still leaves at least the samples its Reduction reads,
// and the area reduction does the rest.
//
// Owner: the renderer device, per image. Thread: the drawing thread. Failure: none; an
// image that cannot be decoded reduced is read at its own size.
#ifndef LECTIO_READER_REDUCEDDECODING_H
#define LECTIO_READER_REDUCEDDECODING_H

#include "reader/ImageReduction.h"

class ImageColorMap;
class Stream;

namespace Lectio {

constexpr int kLargestDctFactor = 8;
constexpr int kLargestJpxFactor = 32;

// The largest power of two up to `largest` by which width x height samples can shrink and
// keep at least reduction's size each way; 1 when none can.
int ReducedDecodingFactor(int width, int height, const Reduction& reduction,
                          int largest = kLargestDctFactor);

struct SampleSize {
  int width = 0, height = 0;
};

// Resets str as the start of reading it. When str's last decoder is DCT or JPX, its
// samples are 8-bit values that may be averaged before their colours are made (no colour
// key, not a palette) and the reduction allows a factor, the decoder is asked to decode
// reduced first. Gives the size of the rows that follow: width x height unless the decoder took
// the request.
SampleSize StartImageSamples(Stream* str, int width, int height, const ImageColorMap& map,
                             bool colourKey, const Reduction& reduction);

}  // namespace Lectio

#endif  // LECTIO_READER_REDUCEDDECODING_H

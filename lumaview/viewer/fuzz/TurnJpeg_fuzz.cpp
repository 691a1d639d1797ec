// Fuzz target of the JPEG turns: any bytes, turned each way (whole blocks, or decoded and
// encoded again when partial edge blocks cannot move, with the header markers copied), give
// a JPEG or nothing and never crash or read out of bounds. The seeds are gradients made with
// ImageMagick: seed.jpg as the picture-reading seeds (6 x 4), partial.jpg by
// convert -size 20x10 gradient:red-blue -depth 8 -strip -quality 90 partial.jpg, whose
// partial blocks cannot turn whole.
#include "JpegTurn.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
  for (int degrees : {90, 180, -90}) NSLumaview::TurnJpeg(bytes, degrees, degrees == -90);
  return 0;
}

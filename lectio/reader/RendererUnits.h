// The renderer device's units: points to millimetres, 16.16 colour components to bytes and
// opacities to alphas.
#ifndef LECTIO_READER_RENDERERUNITS_H
#define LECTIO_READER_RENDERERUNITS_H

#include <cstdint>

#include "content/colour/ColorValue.h"

namespace Lectio {

inline double ToMm(double points) { return points / 72 * 25.4; }

// A component of 0 to 65536 as a byte, rounded: ((c x 255 + 0x8000) >> 16).
inline uint8_t ColourByte(int32_t c) {
  return uint8_t(((int64_t(clip01(c)) * 255 + 0x8000) >> 16) & 0xFF);
}

// An opacity as the renderer's alpha: times 255, truncated; below 1 is 0, above 255 is 255.
inline long AlphaOf(double opacity) {
  const double a = opacity * 255;
  if (!(a >= 1)) return 0;
  return a > 255 ? 255 : long(a);
}

}  // namespace Lectio

#endif  // LECTIO_READER_RENDERERUNITS_H

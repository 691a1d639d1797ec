// The renderer device's units: points to millimetres, and 16.16 colour components to bytes.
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

}  // namespace Lectio

#endif  // LECTIO_READER_RENDERERUNITS_H

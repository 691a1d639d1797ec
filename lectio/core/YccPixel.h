// JFIF's YCbCr to RGB conversion (ITU-R BT.601, full range) in 16-bit fixed point, one
// pixel: the DCT filter's YCbCr and YCCK and JPEG 2000's sYCC share it. `invert` (0 or
// 0xFF) gives YCCK's CMY. Thread: any.
#ifndef LECTIO_CORE_YCCPIXEL_H
#define LECTIO_CORE_YCCPIXEL_H

#include <algorithm>
#include <cstdint>

inline uint8_t yccClampToByte(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

inline void yccPixel(int yy, int cb, int cr, uint8_t invert, uint8_t* red, uint8_t* green,
                     uint8_t* blue) {
  const int base = yy * 65536 + 32768;
  const int b = cb - 128, r = cr - 128;
  *red = yccClampToByte((base + 91881 * r) >> 16) ^ invert;
  *green = yccClampToByte((base - 22553 * b - 46802 * r) >> 16) ^ invert;
  *blue = yccClampToByte((base + 116130 * b) >> 16) ^ invert;
}

#endif  // LECTIO_CORE_YCCPIXEL_H

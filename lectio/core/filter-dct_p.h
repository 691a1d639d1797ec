// Not part of the interface: tables and pixel arithmetic shared by the DCT decoder's files.
#ifndef LECTIO_CORE_FILTER_DCT_P_H
#define LECTIO_CORE_FILTER_DCT_P_H

#include <cstdint>

// Natural (row-major) index of each zig-zag position.
extern const int kDctZigZag[64];

// 1024 entries: 0 up to index 383, index - 384 up to 639, 255 above.
const uint8_t* dctClipTable();

inline void dctYCbCrToRGB(int yy, int cb, int cr, int rgb[3], const uint8_t* clip) {
  const int base = yy * 65536 + 32768;
  rgb[0] = clip[((base + 91881 * (cr - 128)) >> 16) + 384];
  rgb[1] = clip[((base - 22553 * (cb - 128) - 46802 * (cr - 128)) >> 16) + 384];
  rgb[2] = clip[((base + 116130 * (cb - 128)) >> 16) + 384];
}

#endif  // LECTIO_CORE_FILTER_DCT_P_H

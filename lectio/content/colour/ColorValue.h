// Colour values of the content interpreter: components in 16.16 fixed point,
// 65536 being 1.0. Conversions from doubles truncate toward zero.
#ifndef LECTIO_CONTENT_COLOUR_COLORVALUE_H
#define LECTIO_CONTENT_COLOUR_COLORVALUE_H

#include <cmath>
#include <cstdint>

constexpr int gfxColorMaxComps = 32;
constexpr int32_t gfxColorOne = 65536;

struct ColorValue {
  int32_t c[gfxColorMaxComps];
};
typedef int32_t GrayValue;
struct RGBValue {
  int32_t r, g, b;
};
struct CMYKValue {
  int32_t c, m, y, k;
};

// int(v) for a value already in fixed-point units; NaN gives 0 and values
// beyond the int32 range are held at its ends, so that a hostile function
// output cannot overflow.
inline int32_t fixedToCol(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// int(x * 65536), truncated.
inline int32_t dblToCol(double x) { return fixedToCol(x * 65536.0); }

inline double colToDbl(int32_t c) { return static_cast<double>(c) / 65536.0; }

// Clip to the unit range 0..65536.
inline int32_t clip01(int32_t c) { return c < 0 ? 0 : c > gfxColorOne ? gfxColorOne : c; }

#endif  // LECTIO_CONTENT_COLOUR_COLORVALUE_H

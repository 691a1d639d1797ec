// Hue, Saturation, Color and Luminosity over premultiplied pixels.
#include "NonSeparableBlend_p.h"

#include <cairo-tee.h>

#include <algorithm>
#include <cmath>

namespace NSPictor {

namespace {

// Straight colour components in red, green, blue order. They may leave 0..1 between SetLum's shift
// and ClipColour.
struct Rgb {
  double c[3];
};

double Lum(const Rgb& v) { return 0.3 * v.c[0] + 0.59 * v.c[1] + 0.11 * v.c[2]; }

double Sat(const Rgb& v) {
  return std::max({v.c[0], v.c[1], v.c[2]}) - std::min({v.c[0], v.c[1], v.c[2]});
}

// Brings a colour moved off the cube back in, keeping its luminosity.
Rgb ClipColour(Rgb v) {
  // All three figures are taken before the loop changes any channel, so each channel is scaled
  // towards l by the same factors. The weights in Lum add up to 1, so scaling about l leaves the
  // luminosity as it was.
  const double l = Lum(v);
  const double n = std::min({v.c[0], v.c[1], v.c[2]}), x = std::max({v.c[0], v.c[1], v.c[2]});
  for (double& c : v.c) {
    // The second half of each test keeps a division by zero away when the channels are equal and
    // n, l and x coincide.
    if (n < 0 && l - n > 0) c = l + (c - l) * l / (l - n);
    if (x > 1 && x - l > 0) c = l + (c - l) * (1 - l) / (x - l);
  }
  return v;
}

Rgb SetLum(Rgb v, double l) {
  // Adding one amount to every channel moves the luminosity by that amount and leaves Sat
  // unchanged. Red (1, 0, 0) set to 0.59 becomes (1.29, 0.29, 0.29), which ClipColour then pulls
  // in to about (1, 0.414, 0.414), still of luminosity 0.59.
  const double d = l - Lum(v);
  for (double& c : v.c) c += d;
  return ClipColour(v);
}

Rgb SetSat(Rgb v, double s) {
  int order[3] = {0, 1, 2};
  // Sorts indices rather than values, so that lo, mid and hi refer to channels of v and the
  // results land in their own places.
  std::sort(order, order + 3, [&](int a, int b) { return v.c[a] < v.c[b]; });
  double& lo = v.c[order[0]];
  double& mid = v.c[order[1]];
  double& hi = v.c[order[2]];
  if (hi > lo) {
    // mid needs the old lo and hi, so it is worked out before either is overwritten. (0.2, 0.5,
    // 0.8) with s = 0.3 gives (0, 0.15, 0.3).
    mid = (mid - lo) * s / (hi - lo);
    hi = s;
  } else {
    // A grey has no hue to stretch, so it becomes black whatever s is. SetLum then lifts it to a
    // grey of the wanted luminosity.
    mid = hi = 0;
  }
  lo = 0;
  return v;
}

// b is the backdrop and s the source, both straight. The first three modes keep the backdrop's
// luminosity; the last takes the source's.
Rgb Blend(const Rgb& b, const Rgb& s, NonSeparableMode mode) {
  switch (mode) {
    case NonSeparableMode::kHue:
      return SetLum(SetSat(s, Sat(b)), Lum(b));
    case NonSeparableMode::kSaturation:
      return SetLum(SetSat(b, Sat(s)), Lum(b));
    case NonSeparableMode::kColor:
      return SetLum(s, Lum(b));
    case NonSeparableMode::kLuminosity:
      break;
  }
  return SetLum(b, Lum(s));
}

// A premultiplied word's colour, straight.
Rgb Straight(uint32_t word, double alpha) {
  // alpha must not be zero. BlendNonSeparableRow handles such pixels itself before it calls
  // BlendPixel.
  Rgb v;
  for (int i = 0; i < 3; ++i) v.c[i] = double((word >> (16 - 8 * i)) & 0xFF) / 255.0 / alpha;
  return v;
}

uint32_t Byte(double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// result = (1 - as) D + (1 - ab) S + as ab B(Cb, Cs), premultiplied; alpha as + ab - as ab.
uint32_t BlendPixel(uint32_t s, uint32_t d, NonSeparableMode mode) {
  // Between two opaque pixels the first two terms vanish and the blended colour is the result. Two
  // alphas of 128 give ar of about 0.752, stored as 192.
  const double as = double(s >> 24) / 255.0, ab = double(d >> 24) / 255.0;
  const Rgb blended = Blend(Straight(d, ab), Straight(s, as), mode);
  const double ar = as + ab - as * ab;
  uint32_t word = Byte(ar) << 24;
  for (int i = 0; i < 3; ++i) {
    const int shift = 16 - 8 * i;
    const double sc = double((s >> shift) & 0xFF) / 255.0, dc = double((d >> shift) & 0xFF) / 255.0;
    const double rc = (1 - as) * dc + (1 - ab) * sc + as * ab * blended.c[i];
    // Capping at ar keeps each colour byte no larger than the alpha byte, as a premultiplied word
    // requires, even after rounding.
    word |= Byte(std::min(rc, ar)) << shift;
  }
  return word;
}

}  // namespace

// For any other operator *mode is left unset, so read it only after true.
bool NonSeparableModeOf(cairo_operator_t op, NonSeparableMode* mode) {
  switch (op) {
    case CAIRO_OPERATOR_HSL_HUE:
      *mode = NonSeparableMode::kHue;
      return true;
    case CAIRO_OPERATOR_HSL_SATURATION:
      *mode = NonSeparableMode::kSaturation;
      return true;
    case CAIRO_OPERATOR_HSL_COLOR:
      *mode = NonSeparableMode::kColor;
      return true;
    case CAIRO_OPERATOR_HSL_LUMINOSITY:
      *mode = NonSeparableMode::kLuminosity;
      return true;
    default:
      return false;
  }
}

void BlendNonSeparableRow(const uint32_t* src, uint32_t* dst, int count, NonSeparableMode mode) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    // This test and the next also keep zero alphas out of Straight, which divides by them.
    if ((s >> 24) == 0) continue;          // nothing drawn here
    if ((dst[i] >> 24) == 0) {             // nothing to blend with: the source shows
      dst[i] = s;
      continue;
    }
    dst[i] = BlendPixel(s, dst[i], mode);
  }
}

cairo_surface_t* Pixels(cairo_surface_t* surface, cairo_format_t format) {
  // No reference is taken on the surface handed back, so the caller must not destroy it on this
  // call's account.
  if (cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_TEE)
    surface = cairo_tee_surface_index(surface, 0);
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != format)
    return nullptr;
  cairo_surface_flush(surface);
  return cairo_image_surface_get_data(surface) ? surface : nullptr;
}

namespace {

uint8_t* Bytes(cairo_surface_t* surface, long y) {
  return cairo_image_surface_get_data(surface) +
         size_t(y) * size_t(cairo_image_surface_get_stride(surface));
}

// A tee's coverage rasters gain the layer's alpha as source-over gives it.
void CoverLayer(cairo_surface_t* target, cairo_surface_t* layer, long dx, long dy) {
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_TEE) return;
  // Index 0 is the colour image, which is blended separately. An index past the last gives an
  // error surface, which ends the loop.
  for (unsigned i = 1;; ++i) {
    cairo_surface_t* coverage = cairo_tee_surface_index(target, i);
    if (!coverage || cairo_surface_status(coverage) != CAIRO_STATUS_SUCCESS) return;
    if (!Pixels(coverage, CAIRO_FORMAT_A8)) continue;
    // Limits are in layer pixels. With dx = -3 the layer's first three columns fall left of the
    // raster, so x starts at 3.
    const long x0 = std::max(0L, -dx), y0 = std::max(0L, -dy);
    const long x1 = std::min(long(cairo_image_surface_get_width(layer)),
                             long(cairo_image_surface_get_width(coverage)) - dx);
    const long y1 = std::min(long(cairo_image_surface_get_height(layer)),
                             long(cairo_image_surface_get_height(coverage)) - dy);
    for (long y = y0; y < y1; ++y) {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(Bytes(layer, y));
      uint8_t* dst = Bytes(coverage, y + dy);
      for (long x = x0; x < x1; ++x) {
        const uint32_t a = src[x] >> 24, d = dst[x + dx];
        // The 127 rounds the division to nearest. Alpha 128 over coverage 128 gives 128 + 64 =
        // 192, and full coverage stays at 255, so the byte cannot overflow.
        dst[x + dx] = uint8_t(a + (d * (255 - a) + 127) / 255);
      }
    }
    cairo_surface_mark_dirty(coverage);
  }
}

}  // namespace

bool BlendNonSeparableLayer(cairo_surface_t* layer, cairo_surface_t* target,
                            NonSeparableMode mode) {
  // Both images are found before any pixel changes, so a false answer means nothing was blended.
  cairo_surface_t* from = Pixels(layer, CAIRO_FORMAT_ARGB32);
  cairo_surface_t* onto = Pixels(target, CAIRO_FORMAT_ARGB32);
  if (!from || !onto) return false;
  // Where the pixels lie comes from the outer surface (a tee's, when drawn through one).
  double lx = 0, ly = 0, tx = 0, ty = 0;
  cairo_surface_get_device_offset(layer, &lx, &ly);
  cairo_surface_get_device_offset(target, &tx, &ty);
  // A layer pixel (x, y) lies on the target's (x + dx, y + dy).
  const long dx = std::lround(tx - lx), dy = std::lround(ty - ly);
  const long x0 = std::max(0L, -dx), y0 = std::max(0L, -dy);
  const long x1 = std::min(long(cairo_image_surface_get_width(from)),
                           long(cairo_image_surface_get_width(onto)) - dx);
  const long y1 = std::min(long(cairo_image_surface_get_height(from)),
                           long(cairo_image_surface_get_height(onto)) - dy);
  for (long y = y0; y < y1; ++y)
    if (x1 > x0)
      BlendNonSeparableRow(reinterpret_cast<const uint32_t*>(Bytes(from, y)) + x0,
                           reinterpret_cast<uint32_t*>(Bytes(onto, y + dy)) + x0 + dx,
                           int(x1 - x0), mode);
  // The pixels were written behind cairo's back, so it must be told before it uses the surface
  // again.
  cairo_surface_mark_dirty(onto);
  CoverLayer(target, from, dx, dy);
  return true;
}

}  // namespace NSPictor

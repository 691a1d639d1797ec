#include "RasterMasks_p.h"

#include <cstdint>
#include <cstring>

namespace NSPictor {
namespace {

// The group drawn alone (alpha) or over its backdrop (luminosity) into a colour surface.
cairo_surface_t* FlattenGroup(cairo_pattern_t* group, int width, int height,
                              const SoftMaskInfo& info) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  if (info.luminosity) {
    const long c = info.backdrop;
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         ((c >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
  }
  cairo_set_source(cr, group);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

// PDF's luminosity of an opaque colour: 0.30 R + 0.59 G + 0.11 B.
uint8_t Luminosity(uint32_t pixel) {
  const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return uint8_t((30 * r + 59 * g + 11 * b + 50) / 100);
}

}  // namespace

cairo_surface_t* SoftMaskSurface(cairo_pattern_t* group, int width, int height,
                                 const SoftMaskInfo& info) {
  if (!group || width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* colour = FlattenGroup(group, width, height, info);
  if (!colour) return nullptr;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    cairo_surface_destroy(colour);
    return nullptr;
  }
  cairo_surface_flush(mask);
  const uint8_t* in = cairo_image_surface_get_data(colour);
  const int inStride = cairo_image_surface_get_stride(colour);
  uint8_t* out = cairo_image_surface_get_data(mask);
  const int outStride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = in + size_t(y) * size_t(inStride);
    uint8_t* target = out + size_t(y) * size_t(outStride);
    for (int x = 0; x < width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, row + 4 * x, 4);
      const uint8_t value = info.luminosity ? Luminosity(pixel) : uint8_t(pixel >> 24);
      target[x] = info.transfer[value];
    }
  }
  cairo_surface_mark_dirty(mask);
  cairo_surface_destroy(colour);
  return mask;
}

}  // namespace NSPictor

/*
 * Turns a drawn group into an A8 mask in two steps. SoftMaskBounds first picks the page pixels the
 * mask must cover, and SoftMaskSurface then flattens the group over those bounds and maps each
 * pixel through the transfer table. Both steps work in page device pixels, with device offsets
 * tying the smaller surfaces to their place on the page.
 */
#include "RasterMasks_p.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace NSPictor {

// The weights sum to 100 and the added 50 rounds, so white gives (25500 + 50) / 100 = 255 and the
// result fits a byte. The alpha byte is ignored.
uint8_t Luminosity(uint32_t pixel) {
  const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return uint8_t((30 * r + 59 * g + 11 * b + 50) / 100);
}

namespace {

// The group drawn alone (alpha) or over its backdrop (luminosity) into a colour surface.
cairo_surface_t* FlattenGroup(cairo_pattern_t* group, const MaskBounds& bounds,
                              const SoftMaskInfo& info) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bounds.width, bounds.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Page pixel (bounds.x, bounds.y) lands on the surface's first pixel, so the group can be
  // painted in page coordinates.
  cairo_surface_set_device_offset(surface, -bounds.x, -bounds.y);
  cairo_t* cr = cairo_create(surface);
  if (info.luminosity) {
    // The backdrop keeps red in its lowest byte, the reverse of an ARGB32 word.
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

// The mask's value where the group drew nothing.
uint8_t OutsideValue(const SoftMaskInfo& info) {
  if (!info.luminosity) return info.transfer[0];
  const long c = info.backdrop;
  // Red and blue swap places for Luminosity: backdrop 0x0000FF becomes 0xFF0000, whose luminosity
  // is 77.
  const uint32_t pixel = uint32_t((c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF));
  return info.transfer[Luminosity(pixel)];
}

}  // namespace

MaskBounds SoftMaskBounds(cairo_pattern_t* group, int width, int height, const SoftMaskInfo& info) {
  MaskBounds page{0, 0, width, height};
  cairo_surface_t* layer = nullptr;
  // Cropping is right only if untouched pixels map to 0, since beyond the mask's surface nothing
  // shows.
  if (!group || OutsideValue(info) != 0 ||
      cairo_pattern_get_surface(group, &layer) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(layer) != CAIRO_SURFACE_TYPE_IMAGE)
    return page;
  cairo_matrix_t m;
  cairo_pattern_get_matrix(group, &m);
  // With an identity matrix the layer's device offset alone gives its place on the page.
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || m.x0 != 0 || m.y0 != 0) return page;
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(layer, &dx, &dy);
  MaskBounds b{int(-dx), int(-dy), cairo_image_surface_get_width(layer),
               cairo_image_surface_get_height(layer)};
  // Within the page, or the page itself.
  const int x1 = std::min(b.x + b.width, width), y1 = std::min(b.y + b.height, height);
  // The far edges were taken before the origin moves: x = -10 with width 50 ends at 40, leaving x
  // = 0 and width 40.
  b.x = std::max(b.x, 0), b.y = std::max(b.y, 0);
  b.width = x1 - b.x, b.height = y1 - b.y;
  // An empty size would make SoftMaskSurface return null, which means drawing unmasked; one pixel
  // keeps everything hidden.
  if (b.width <= 0 || b.height <= 0) return MaskBounds{0, 0, 1, 1};
  return b;
}

cairo_surface_t* SoftMaskSurface(cairo_pattern_t* group, const MaskBounds& bounds,
                                 const SoftMaskInfo& info) {
  const int width = bounds.width, height = bounds.height;
  if (!group || width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* colour = FlattenGroup(group, bounds, info);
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
      // A luminosity group lies on an opaque backdrop, so its colours need no division by alpha.
      const uint8_t value = info.luminosity ? Luminosity(pixel) : uint8_t(pixel >> 24);
      target[x] = info.transfer[value];
    }
  }
  // Cairo must be told of pixels written behind its back before it uses the surface.
  cairo_surface_mark_dirty(mask);
  cairo_surface_set_device_offset(mask, -bounds.x, -bounds.y);
  cairo_surface_destroy(colour);
  return mask;
}

}  // namespace NSPictor

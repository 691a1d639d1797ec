// SVG pictures through librsvg, drawn by cairo into the caller's pixels.
#include "SvgPicture_p.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>

namespace NSPictorSvg {
namespace {

// Without a declared size or view box a picture is drawn at this size.
constexpr double kDefaultSide = 100;

// cairo hands premultiplied samples; pictures here carry straight alpha.
void Unpremultiply(uint8_t* pixels, int width, int height, int stride) {
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels + static_cast<ptrdiff_t>(stride) * y;
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = row + 4 * x;
      const unsigned alpha = pixel[3];
      if (alpha == 0 || alpha == 255) continue;
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>((pixel[c] * 255 + alpha / 2) / alpha);
    }
  }
}

}  // namespace

struct SvgPicture::Handle {
  RsvgHandle* handle = nullptr;
  ~Handle() {
    if (handle) g_object_unref(handle);
  }
};

SvgPicture::SvgPicture() = default;
SvgPicture::~SvgPicture() = default;

bool SvgPicture::Load(const uint8_t* data, size_t size) {
  m_handle.reset();
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(data, size, &error);
  if (error) g_error_free(error);
  if (!handle) return false;
  m_handle = std::make_unique<Handle>();
  m_handle->handle = handle;
  rsvg_handle_set_dpi(handle, 96);
  double width = 0, height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    gboolean hasViewBox = FALSE;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox,
                                         &viewBox);
    width = hasViewBox ? viewBox.width : 0;
    height = hasViewBox ? viewBox.height : 0;
  }
  m_width = width > 0 ? width : kDefaultSide;
  m_height = height > 0 ? height : kDefaultSide;
  return true;
}

bool SvgPicture::Render(uint8_t* pixels, int width, int height, int stride, bool onWhite) const {
  if (!m_handle || !pixels || width <= 0 || height <= 0 ||
      stride < cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width))
    return false;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cr = cairo_create(surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (onWhite) cairo_set_source_rgba(cr, 1, 1, 1, 1);
  else cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  // The view port is the whole raster; the picture's own aspect is kept inside it as its
  // preserveAspectRatio asks, so the frame is stretched to it first.
  cairo_scale(cr, width / m_width, height / m_height);
  const RsvgRectangle viewport{0, 0, m_width, m_height};
  GError* error = nullptr;
  const bool drawn = rsvg_handle_render_document(m_handle->handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  if (!onWhite) Unpremultiply(pixels, width, height, stride);
  return drawn;
}

}  // namespace NSPictorSvg

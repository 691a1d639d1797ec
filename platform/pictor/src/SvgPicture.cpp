// SVG pictures through librsvg, drawn by cairo into the caller's pixels. librsvg, and the
// score of libraries it brings (pango, harfbuzz, ICU, libxml2, GIO ...), is loaded with the
// first SVG picture rather than at the start of every program that links the drawing layer.
#include "SvgPicture_p.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <cstring>

namespace NSPictorSvg {
namespace {

// The librsvg entry points used here. Loaded once and kept for the life of the process (a
// library that may still be drawing on another thread is never unloaded); `ok` is false
// when the library or one of them is missing, and then no SVG picture loads.
struct Rsvg {
  decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
  decltype(&rsvg_handle_set_dpi) setDpi = nullptr;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) sizeInPixels = nullptr;
  decltype(&rsvg_handle_get_intrinsic_dimensions) dimensions = nullptr;
  decltype(&rsvg_handle_render_document) renderDocument = nullptr;
  decltype(&g_object_unref) unref = nullptr;
  decltype(&g_error_free) errorFree = nullptr;
  bool ok = false;
};

template <typename Function>
bool Find(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  return *function != nullptr;
}

const Rsvg& Library() {
  static const Rsvg library = [] {
    Rsvg r;
    void* handle = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return r;
    r.ok = Find(handle, "rsvg_handle_new_from_data", &r.newFromData) &&
           Find(handle, "rsvg_handle_set_dpi", &r.setDpi) &&
           Find(handle, "rsvg_handle_get_intrinsic_size_in_pixels", &r.sizeInPixels) &&
           Find(handle, "rsvg_handle_get_intrinsic_dimensions", &r.dimensions) &&
           Find(handle, "rsvg_handle_render_document", &r.renderDocument) &&
           Find(handle, "g_object_unref", &r.unref) && Find(handle, "g_error_free", &r.errorFree);
    return r;
  }();
  return library;
}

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
    if (handle) Library().unref(handle);
  }
};

SvgPicture::SvgPicture() = default;
SvgPicture::~SvgPicture() = default;

bool SvgPicture::Load(const uint8_t* data, size_t size) {
  m_handle.reset();
  const Rsvg& rsvg = Library();
  if (!rsvg.ok) return false;
  GError* error = nullptr;
  RsvgHandle* handle = rsvg.newFromData(data, size, &error);
  if (error) rsvg.errorFree(error);
  if (!handle) return false;
  m_handle = std::make_unique<Handle>();
  m_handle->handle = handle;
  rsvg.setDpi(handle, 96);
  double width = 0, height = 0;
  if (!rsvg.sizeInPixels(handle, &width, &height)) {
    gboolean hasViewBox = FALSE;
    RsvgRectangle viewBox{};
    rsvg.dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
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
  const Rsvg& rsvg = Library();
  const bool drawn = rsvg.renderDocument(m_handle->handle, cr, &viewport, &error);
  if (error) rsvg.errorFree(error);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  if (!onWhite) Unpremultiply(pixels, width, height, stride);
  return drawn;
}

}  // namespace NSPictorSvg

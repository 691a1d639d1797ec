// Texture and hatch brushes of the raster renderer.
#include "RasterBrushes_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "pictor/GrObjectPtr.h"
#include "pictor/Hatch.h"
#include "pictor/Image.h"
#include "pictor/PictureFile.h"

namespace NSPictor {
namespace {

// Metafile textures are rastered at most this many pixels wide.
constexpr double kMaxMetafileColumns = 4096;

uint8_t Scaled(uint8_t value, unsigned alpha) {
  return static_cast<uint8_t>((value * alpha + 127) / 255);
}

// A premultiplied cairo copy of straight blue-green-red-alpha pixels, alpha scaled, with a
// border of `border` pixels repeating the edge pixels.
cairo_surface_t* SurfaceOf(const Aggplus::CImage& image, long alpha, int border) {
  const int width = int(image.GetWidth()), height = int(image.GetHeight());
  if (width <= 0 || height <= 0 || !image.GetData()) return nullptr;
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width + 2 * border, height + 2 * border);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const int32_t stride = image.GetStride();
  const int target = cairo_image_surface_get_stride(surface);
  uint8_t* out = cairo_image_surface_get_data(surface);
  const unsigned scale = unsigned(std::clamp(alpha, 0L, 255L));
  for (int row = 0; row < height + 2 * border; ++row) {
    // A negative stride holds the bottom row first.
    const int inside = std::clamp(row - border, 0, height - 1);
    const int from = stride < 0 ? height - 1 - inside : inside;
    const uint8_t* in = image.GetData() + int64_t(std::abs(stride)) * from;
    uint8_t* line = out + int64_t(target) * row;
    for (int x = 0; x < width + 2 * border; ++x) {
      const uint8_t* pixel = in + 4 * std::clamp(x - border, 0, width - 1);
      const unsigned a = Scaled(pixel[3], scale);
      for (int c = 0; c < 3; ++c) line[4 * x + c] = Scaled(pixel[c], a);
      line[4 * x + 3] = uint8_t(a);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

GrObjectPtr<Aggplus::CImage> LoadTexture(const std::wstring& path, double widthPixels) {
  const int columns = int(std::clamp(std::ceil(widthPixels), 1.0, kMaxMetafileColumns));
  return GrObjectPtr<Aggplus::CImage>(DecodePictureFile(path, nullptr, columns).release());
}

}  // namespace

cairo_pattern_t* HatchPattern(const std::wstring& name, long colour1, long alpha1, long colour2,
                              long alpha2, double tile, double originY) {
  uint8_t cells[64];
  GetHatchBitmap(name, cells, 0, 1);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int i = 0; i < 64; ++i) {
    const long colour = cells[i] == 0 ? colour1 : colour2;
    const unsigned alpha = unsigned(std::clamp(cells[i] == 0 ? alpha1 : alpha2, 0L, 255L));
    uint8_t* pixel = data + stride * (i / 8) + 4 * (i % 8);
    pixel[0] = Scaled(uint8_t(colour >> 16), alpha);
    pixel[1] = Scaled(uint8_t(colour >> 8), alpha);
    pixel[2] = Scaled(uint8_t(colour), alpha);
    pixel[3] = uint8_t(alpha);
  }
  cairo_surface_mark_dirty(surface);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_surface_destroy(surface);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  // User space to the tile's cells: 8 cells a tile, the tiles' rows ending at originY.
  cairo_matrix_t matrix;
  cairo_matrix_init_scale(&matrix, 8 / tile, 8 / tile);
  cairo_matrix_translate(&matrix, 0, -(originY - tile * std::ceil(originY / tile)));
  cairo_pattern_set_matrix(pattern, &matrix);
  return pattern;
}

cairo_pattern_t* TexturePattern(const std::wstring& path, bool tile, long alpha, double x,
                                double y, double w, double h, double pixelsPerMm) {
  if (path.empty() || !(w > 0) || !(h > 0)) return nullptr;
  GrObjectPtr<Aggplus::CImage> image = LoadTexture(path, w * pixelsPerMm);
  if (!image || image->GetWidth() == 0 || image->GetHeight() == 0) return nullptr;
  // A stretched picture keeps its edge pixels' colour up to its edges: the fade into
  // nothing falls in a border outside them.
  const int border = tile ? 0 : 1;
  cairo_surface_t* surface = SurfaceOf(*image, alpha, border);
  if (!surface) return nullptr;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_surface_destroy(surface);
  const double columns = image->GetWidth(), rows = image->GetHeight();
  cairo_matrix_t matrix;
  if (tile) {
    // One picture pixel is a 96th of an inch; tiles start at the lower left corner.
    const double perMm = 96 / 25.4, tileHeight = rows / perMm;
    cairo_matrix_init_scale(&matrix, perMm, perMm);
    cairo_matrix_translate(&matrix, -x, -(y + h - tileHeight));
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  } else {
    // Once, as the PDF writer's stretched tile (whose steps leave a gap as large as itself).
    cairo_matrix_init_translate(&matrix, border, border);
    cairo_matrix_scale(&matrix, columns / w, rows / h);
    cairo_matrix_translate(&matrix, -x, -y);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  }
  cairo_pattern_set_matrix(pattern, &matrix);
  return pattern;
}

}  // namespace NSPictor

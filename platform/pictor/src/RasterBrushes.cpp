// Texture and hatch brushes of the raster renderer.
#include "RasterBrushes_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "pictor/GrObjectPtr.h"
#include "pictor/Hatch.h"
#include "pictor/Image.h"
#include "pictor/PictorRenderer.h"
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

// Straight samples averaged over the block [x0, x1) x [y0, y1), colours by their alpha.
void AverageStraight(const Aggplus::CImage& image, uint32_t x0, uint32_t y0, uint32_t x1,
                     uint32_t y1, uint8_t* out) {
  const int64_t stride = image.GetStride();
  uint64_t sums[4] = {0, 0, 0, 0};
  for (uint32_t y = y0; y < y1; ++y) {
    const uint32_t row = stride < 0 ? image.GetHeight() - 1 - y : y;
    const uint8_t* in = image.GetData() + std::abs(stride) * int64_t(row);
    for (uint32_t x = x0; x < x1; ++x) {
      const uint8_t* p = in + 4 * size_t(x);
      for (int c = 0; c < 3; ++c) sums[c] += unsigned(p[c]) * p[3];
      sums[3] += p[3];
    }
  }
  const uint64_t n = uint64_t(x1 - x0) * (y1 - y0);
  for (int c = 0; c < 3; ++c) out[c] = sums[3] ? uint8_t((sums[c] + sums[3] / 2) / sums[3]) : 0;
  out[3] = uint8_t((sums[3] + n / 2) / n);
}

// A picture with a side beyond kMaxSourceSide box-averaged to within it (cairo's filter
// reads no further); any other as it is. Null when the copy cannot be had.
GrObjectPtr<Aggplus::CImage> WithinSourceSide(GrObjectPtr<Aggplus::CImage> image) {
  const uint32_t side = uint32_t(IPictorRenderer::kMaxSourceSide);
  const uint32_t w = image->GetWidth(), h = image->GetHeight();
  if (w <= side && h <= side) return image;
  const uint32_t rx = (w + side - 1) / side, ry = (h + side - 1) / side;
  const uint32_t ow = (w + rx - 1) / rx, oh = (h + ry - 1) / ry;
  auto* out = new (std::nothrow) uint8_t[size_t(ow) * oh * 4];
  if (!out) return GrObjectPtr<Aggplus::CImage>();
  for (uint32_t oy = 0; oy < oh; ++oy)
    for (uint32_t ox = 0; ox < ow; ++ox)
      AverageStraight(*image, ox * rx, oy * ry, std::min(w, (ox + 1) * rx),
                      std::min(h, (oy + 1) * ry), out + (size_t(oy) * ow + ox) * 4);
  GrObjectPtr<Aggplus::CImage> reduced(new Aggplus::CImage());
  reduced->Create(out, ow, oh, int32_t(ow * 4));
  return reduced;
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
  const double columns = image->GetWidth(), rows = image->GetHeight();
  image = WithinSourceSide(std::move(image));
  if (!image) return nullptr;
  // Samples of the (reduced) picture per pixel of the picture file.
  const double kx = image->GetWidth() / columns, ky = image->GetHeight() / rows;
  // A stretched picture keeps its edge pixels' colour up to its edges: the fade into
  // nothing falls in a border outside them.
  const int border = tile ? 0 : 1;
  cairo_surface_t* surface = SurfaceOf(*image, alpha, border);
  if (!surface) return nullptr;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_surface_destroy(surface);
  cairo_matrix_t matrix;
  if (tile) {
    // One picture pixel is a 96th of an inch; tiles start at the lower left corner.
    const double perMm = 96 / 25.4, tileHeight = rows / perMm;
    cairo_matrix_init_scale(&matrix, perMm * kx, perMm * ky);
    cairo_matrix_translate(&matrix, -x, -(y + h - tileHeight));
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  } else {
    // Once, as the PDF writer's stretched tile (whose steps leave a gap as large as itself).
    cairo_matrix_init_translate(&matrix, border, border);
    cairo_matrix_scale(&matrix, columns * kx / w, rows * ky / h);
    cairo_matrix_translate(&matrix, -x, -y);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_NONE);
  }
  cairo_pattern_set_matrix(pattern, &matrix);
  return pattern;
}

}  // namespace NSPictor

// The raster renderer's tiles.
#include "RasterTiles_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "SourceOver_p.h"

namespace NSPictor {

cairo_t* NewTileContext(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_surface_destroy(surface);  // the context keeps it
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return nullptr;
  }
  return cr;
}

double PixelOf(double place) {
  return std::floor(place + 1e-6);
}

void PaintTileCopies(const DeviceTile& tile, cairo_surface_t* band, int bandX, int bandY) {
  cairo_surface_flush(tile.surface);
  cairo_surface_flush(band);
  const int tw = cairo_image_surface_get_width(tile.surface);
  const int th = cairo_image_surface_get_height(tile.surface);
  const int tStride = cairo_image_surface_get_stride(tile.surface);
  const uint8_t* tData = cairo_image_surface_get_data(tile.surface);
  const int bw = cairo_image_surface_get_width(band), bh = cairo_image_surface_get_height(band);
  const int bStride = cairo_image_surface_get_stride(band);
  uint8_t* bData = cairo_image_surface_get_data(band);
  if (!tData || !bData) return;
  for (int j = tile.y0; j < tile.y1; ++j) {
    // Upright steps: a row of copies lies at one height, so a band skips the rows outside it
    // without visiting their copies.
    if (tile.ay == 0) {
      const double fy = tile.y + PixelOf(tile.ey + (j - tile.y0) * tile.by) - PixelOf(tile.ey) - bandY;
      if (!(fy < bh && fy + th > 0)) continue;
    }
    for (int i = tile.x0; i < tile.x1; ++i) {
      const double di = i - tile.x0, dj = j - tile.y0;
      // The copy's corner in the band's pixels: the raster moved by as many pixels as the
      // copy's place lies from the first copy's.
      const double fx =
          tile.x + PixelOf(tile.ex + di * tile.ax + dj * tile.bx) - PixelOf(tile.ex) - bandX;
      const double fy =
          tile.y + PixelOf(tile.ey + di * tile.ay + dj * tile.by) - PixelOf(tile.ey) - bandY;
      if (!(fx < bw && fy < bh && fx + tw > 0 && fy + th > 0)) continue;
      const int cx = int(fx), cy = int(fy);
      const int left = std::max(0, -cx), right = std::min(tw, bw - cx);
      const int top = std::max(0, -cy), bottom = std::min(th, bh - cy);
      for (int row = top; row < bottom; ++row) {
        const auto* src =
            reinterpret_cast<const uint32_t*>(tData + size_t(row) * size_t(tStride)) + left;
        auto* dst =
            reinterpret_cast<uint32_t*>(bData + size_t(cy + row) * size_t(bStride)) + cx + left;
        OverRow(src, dst, right - left);
      }
    }
  }
  cairo_surface_mark_dirty(band);
}

}  // namespace NSPictor

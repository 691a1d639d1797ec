// Pictures and coverage with a side beyond kMaxSourceSide. cairo reads a source through
// 16.16 fixed point: it makes surfaces of up to 32,767 samples a side, and a reducing filter
// whose reach passes that bound draws nothing. Such a source is cut to the part that can
// show, box-averaged where it is drawn reduced, and handed to cairo in pieces; each device
// pixel is painted by the one piece its centre falls in (pieces meet without anti-aliasing,
// the picture's own edges keep it), and each piece carries the samples its filter reaches.
#include "RasterRenderer_p.h"

namespace NSPictor {
namespace raster {

namespace {

// A piece's side, in the samples cairo is handed (after any repeat of enlarged samples):
// at most 2^24 pixels (64 MiB) a piece.
constexpr uint32_t kPieceSide = 4096;

// The source's sample rows [from, to) x columns [from, to) inside which a reduced sample
// is the mean.
struct Block {
  int64_t x0, y0, x1, y1;
};

// Straight (or coverage) samples averaged over each block; colours count by their alpha and
// come out premultiplied.
void AverageBlock(const SourceSamples& source, const Block& b, uint8_t* out) {
  uint64_t sums[4] = {0, 0, 0, 0};
  for (int64_t y = b.y0; y < b.y1; ++y) {
    const uint8_t* row = source.Row(uint32_t(y));
    for (int64_t x = b.x0; x < b.x1; ++x) {
      if (source.channels == 1) {
        sums[0] += row[x];
        continue;
      }
      const uint8_t* p = row + 4 * x;
      const unsigned a = p[3];
      for (int c = 0; c < 3; ++c) sums[c] += p[c] * a;
      sums[3] += a;
    }
  }
  const uint64_t n = uint64_t(b.x1 - b.x0) * uint64_t(b.y1 - b.y0);
  if (source.channels == 1) {
    out[0] = uint8_t((sums[0] + n / 2) / n);
    return;
  }
  for (int c = 0; c < 3; ++c) out[c] = uint8_t((sums[c] + 255 * n / 2) / (255 * n));
  out[3] = uint8_t((sums[3] + n / 2) / n);
}

}  // namespace

const uint8_t* SourceSamples::Row(uint32_t y) const {
  return stride < 0 ? data + size_t(height - 1 - y) * size_t(-stride)
                    : data + size_t(y) * size_t(stride);
}

// The reduced samples [i0, i1) x [j0, j1) of the source's samples from (left, top), `rx`
// x `ry` source samples each (fewer at the source's far edges), as a premultiplied ARGB32
// or an A8 surface; null when cairo cannot make it.
OwnedSurface ReducedPiece(const SourceSamples& source, uint32_t left, uint32_t top, uint32_t rx,
                          uint32_t ry, const PictureWindow& piece) {
  const bool colour = source.channels == 4;
  OwnedSurface surface(cairo_image_surface_create(colour ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_A8,
                                                  piece.width, piece.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface.get());
  uint8_t* out = cairo_image_surface_get_data(surface.get());
  const size_t stride = size_t(cairo_image_surface_get_stride(surface.get()));
  for (int32_t j = 0; j < piece.height; ++j) {
    const int64_t y0 = top + int64_t(piece.top + j) * ry;
    const int64_t y1 = std::min<int64_t>(y0 + ry, source.height);
    for (int32_t i = 0; i < piece.width; ++i) {
      const int64_t x0 = left + int64_t(piece.left + i) * rx;
      const Block block{x0, y0, std::min<int64_t>(x0 + rx, source.width), y1};
      AverageBlock(source, block, out + size_t(j) * stride + size_t(i) * (colour ? 4 : 1));
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

bool LargeSource(uint32_t width, uint32_t height) {
  return width > uint32_t(IPictorRenderer::kMaxSourceSide) ||
         height > uint32_t(IPictorRenderer::kMaxSourceSide);
}

// The current matrix maps the whole picture's samples (width x height; the source holds
// those from (left, top)) to the device, and its clip already holds the picture's area.
void CRasterRenderer::PaintInPieces(const SourceSamples& source, const PicturePlace& place,
                                    const std::function<void(cairo_pattern_t*)>& paint) {
  double sx = 1, sy = 1;
  SampleScale(m_cr, &sx, &sy);
  // Samples drawn reduced are averaged in whole blocks, at most one device pixel each.
  // (A scale of exactly 1 / n keeps blocks of n despite rounding.)
  const double kSlack = 1e-9;
  const uint32_t rx =
      sx < 1 ? uint32_t(std::min(std::floor(1 / sx + kSlack), double(source.width))) : 1;
  const uint32_t ry =
      sy < 1 ? uint32_t(std::min(std::floor(1 / sy + kSlack), double(source.height))) : 1;
  // The source's part that can show.
  PictureWindow part = VisibleSamples(place.width, place.height, sx, sy);
  const int64_t from[2] = {std::max<int64_t>(part.left, place.left),
                           std::max<int64_t>(part.top, place.top)};
  const int64_t to[2] = {
      std::min<int64_t>(int64_t(part.left) + part.width, int64_t(place.left) + source.width),
      std::min<int64_t>(int64_t(part.top) + part.height, int64_t(place.top) + source.height)};
  if (to[0] <= from[0] || to[1] <= from[1]) return;
  // From here on the current matrix's units are reduced samples from the part's corner.
  cairo_translate(m_cr, double(from[0]), double(from[1]));
  cairo_scale(m_cr, rx, ry);
  const uint32_t left = uint32_t(from[0] - place.left), top = uint32_t(from[1] - place.top);
  const int64_t reducedWidth = (to[0] - from[0] + rx - 1) / rx;
  const int64_t reducedHeight = (to[1] - from[1] + ry - 1) / ry;
  SampleScale(m_cr, &sx, &sy);
  uint32_t kx = 1, ky = 1;
  RepeatCounts(sx, sy, &kx, &ky);
  // The filter works along each side apart: each reaches as far as its own scale asks.
  const int64_t marginX = int64_t(FilterMargin(sx, sx)), marginY = int64_t(FilterMargin(sy, sy));
  const int64_t pieceWidth = std::max<int64_t>(1, kPieceSide / kx - 2 * marginX),
                pieceHeight = std::max<int64_t>(1, kPieceSide / ky - 2 * marginY);
  for (int64_t j = 0; j < reducedHeight; j += pieceHeight)
    for (int64_t i = 0; i < reducedWidth; i += pieceWidth) {
      const int64_t i1 = std::min(reducedWidth, i + pieceWidth),
                    j1 = std::min(reducedHeight, j + pieceHeight);
      // The samples the piece's filter reaches.
      const int64_t a0 = std::max<int64_t>(0, i - marginX), b0 = std::max<int64_t>(0, j - marginY);
      const PictureWindow reach{int32_t(a0), int32_t(b0),
                                int32_t(std::min(reducedWidth, i1 + marginX) - a0),
                                int32_t(std::min(reducedHeight, j1 + marginY) - b0)};
      OwnedSurface surface = ReducedPiece(source, left, top, rx, ry, reach);
      if (!surface) continue;
      cairo_save(m_cr);
      // Inner edges meet at pixel centres; outer ones reach past the picture's own clip.
      const double x0 = i == 0 ? -1 : double(i), y0 = j == 0 ? -1 : double(j);
      const double x1 = i1 == reducedWidth ? double(i1 + 1) : double(i1),
                   y1 = j1 == reducedHeight ? double(j1 + 1) : double(j1);
      const cairo_antialias_t antialias = cairo_get_antialias(m_cr);
      cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
      ClipToPlace(x0, y0, x1 - x0, y1 - y0);
      cairo_set_antialias(m_cr, antialias);
      double pw = 0, ph = 0;
      cairo_pattern_t* pattern = PicturePattern(m_cr, &surface, &pw, &ph);
      const double px = pw / reach.width, py = ph / reach.height;
      cairo_matrix_t offset;
      cairo_matrix_init_translate(&offset, -a0 * px, -b0 * py);
      cairo_pattern_set_matrix(pattern, &offset);
      paint(pattern);
      cairo_pattern_destroy(pattern);
      cairo_restore(m_cr);
    }
}

}  // namespace raster
}  // namespace NSPictor

/*
 * Shares reduced coverage rasters between drawings and merges runs of them into single A8 masks.
 * Keep stores reductions until the byte budget is spent, Find lends them out again, and no entry
 * is dropped to make room. For a run, Accepts must be asked before Add, which checks no bound;
 * Compose then paints the pieces, in the order added, into a raster of their box and empties the
 * run.
 */
#include "RasterCoverage_p.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace NSPictor {

cairo_surface_t* CKeptCoverage::Find(const Key& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second.reduced.get();
}

bool CKeptCoverage::Keep(const Key& key, const CoverageSamples& coverage,
                         cairo_surface_t* reduced) {
  if (!reduced || !coverage.owner || entries_.count(key)) return false;
  const uint64_t bytes = uint64_t(cairo_image_surface_get_stride(reduced)) *
                             uint64_t(cairo_image_surface_get_height(reduced)) +
                         uint64_t(coverage.width) * uint64_t(coverage.height);
  // bytes_ never passes maxBytes_, so the subtraction cannot wrap: with 900 of 1000 bytes used, an
  // entry of 101 is refused and one of 100 kept.
  if (bytes > maxBytes_ - bytes_) return false;
  Entry entry{coverage.owner, nullptr};
  entry.reduced.reset(cairo_surface_reference(reduced));
  entries_.emplace(key, std::move(entry));
  bytes_ += bytes;
  return true;
}

namespace {

// One A8 raster over another at whole pixels, as pixman paints A8 over A8: each value is
// the source plus what the destination lets through, d (255 - s) / 255 rounded.
void PaintOver(cairo_surface_t* source, cairo_surface_t* target, int x, int y) {
  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  const uint8_t* in = cairo_image_surface_get_data(source);
  const size_t inStride = size_t(cairo_image_surface_get_stride(source));
  uint8_t* out = cairo_image_surface_get_data(target);
  const size_t outStride = size_t(cairo_image_surface_get_stride(target));
  for (int row = 0; row < h; ++row) {
    const uint8_t* s = in + size_t(row) * inStride;
    uint8_t* d = out + size_t(y + row) * outStride + size_t(x);
    for (int col = 0; col < w; ++col) {
      // Divides by 255 with shifts: for d = 128 and s = 128, through is 16256 + 128 = 16384,
      // (16384 + 64) >> 8 is 64, and the pixel becomes 192.
      const unsigned through = unsigned(d[col]) * (255u - s[col]) + 0x80u;
      d[col] = uint8_t(s[col] + ((through + (through >> 8)) >> 8));
    }
  }
}

}  // namespace

bool CCoverageRun::Accepts(const Paint& paint, cairo_surface_t* reduced, int x, int y) const {
  if (pieces_.empty()) return true;
  if (!(paint == paint_) || pieces_.size() >= kMaxPieces) return false;
  // 64 bits keep the box of far-apart pieces from overflowing. Two 10 x 10 pieces at x = 0 and x =
  // 6600 span 66100 pixels, past 65536, so the second is refused.
  const int64_t left = std::min(left_, x), top = std::min(top_, y);
  const int64_t right =
      std::max<int64_t>(right_, int64_t(x) + cairo_image_surface_get_width(reduced));
  const int64_t bottom =
      std::max<int64_t>(bottom_, int64_t(y) + cairo_image_surface_get_height(reduced));
  return (right - left) * (bottom - top) <= kMaxPixels;
}

void CCoverageRun::Add(const Paint& paint, cairo_surface_t* reduced, int x, int y) {
  const int right = x + cairo_image_surface_get_width(reduced),
            bottom = y + cairo_image_surface_get_height(reduced);
  if (pieces_.empty()) {
    paint_ = paint;
    left_ = x, top_ = y, right_ = right, bottom_ = bottom;
  } else {
    left_ = std::min(left_, x), top_ = std::min(top_, y);
    right_ = std::max(right_, right), bottom_ = std::max(bottom_, bottom);
  }
  pieces_.push_back({OwnedSurface(cairo_surface_reference(reduced)), x, y});
}

cairo_surface_t* CCoverageRun::Compose(int* x, int* y) {
  if (pieces_.empty()) return nullptr;
  cairo_surface_t* run =
      cairo_image_surface_create(CAIRO_FORMAT_A8, right_ - left_, bottom_ - top_);
  if (cairo_surface_status(run) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(run);
    // A failed raster loses the gathered pieces and leaves *x and *y unset.
    Clear();
    return nullptr;
  }
  cairo_surface_flush(run);
  for (const Piece& piece : pieces_) PaintOver(piece.reduced.get(), run, piece.x - left_, piece.y - top_);
  cairo_surface_mark_dirty(run);
  *x = left_, *y = top_;
  Clear();
  return run;
}

// The paint and box stay until the next Add replaces them, so PaintOf still answers after Compose.
void CCoverageRun::Clear() { pieces_.clear(); }

}  // namespace NSPictor

// The raster renderer's coverage fills: a colour painted through one-byte coverage (glyph
// bitmaps), placed and filtered as pictures are, or through the kept coverage of a filled
// shape (FillKeptShape). Drawn upright, the reduction to device pixels is kept per size, and
// fills in one paint gather into one masked fill.
#include "RasterRenderer_p.h"

namespace NSPictor {
namespace raster {

namespace {

// A reduction kept larger than this is not worth its bytes: it is made for the draw alone.
constexpr uint64_t kMaxKeptReductionBytes = IPictorRenderer::kMaxKeptCoverageBytes / 16;
// Reductions are laid at device pixels within this distance of the raster's origin (pages
// are at most 2^16 pixels a side); coverage placed farther is masked as it stands.
constexpr double kMaxPlace = double(1 << 24);

// The coverage drawn through `toDevice` (its samples to the pixels of a new width x height
// A8 raster), as it would be drawn on the page; null when cairo cannot make the raster.
OwnedSurface ReducedCoverage(const CoverageSamples& coverage, const cairo_matrix_t& toDevice,
                             int width, int height) {
  OwnedSurface samples = CoverageSurface(coverage);
  OwnedSurface out(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  if (!samples || cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_t* cr = cairo_create(out.get());
  cairo_set_matrix(cr, &toDevice);
  double pw = 0, ph = 0;
  cairo_pattern_t* pattern = PicturePattern(cr, &samples, &pw, &ph);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_rectangle(cr, 0, 0, pw, ph);
  cairo_clip(cr);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return out;
}

}  // namespace

bool ReadableCoverage(const CoverageSamples& coverage) {
  const int32_t w = coverage.width, h = coverage.height;
  return coverage.samples && w > 0 && h > 0 &&
         uint64_t(w) * uint64_t(h) <= IPictorRenderer::kMaxPixels;
}

OwnedSurface CoverageSurface(const CoverageSamples& coverage) {
  const int w = coverage.width, h = coverage.height;
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
  if (stride == w) {
    OwnedSurface wrapped(cairo_image_surface_create_for_data(const_cast<uint8_t*>(coverage.samples),
                                                             CAIRO_FORMAT_A8, w, h, stride));
    if (cairo_surface_status(wrapped.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return wrapped;
  }
  OwnedSurface copy(cairo_image_surface_create(CAIRO_FORMAT_A8, w, h));
  if (cairo_surface_status(copy.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(copy.get());
  uint8_t* out = cairo_image_surface_get_data(copy.get());
  const int outStride = cairo_image_surface_get_stride(copy.get());
  for (int row = 0; row < h; ++row)
    std::memcpy(out + size_t(row) * size_t(outStride), coverage.samples + size_t(row) * size_t(w),
                size_t(w));
  cairo_surface_mark_dirty(copy.get());
  return copy;
}

long CRasterRenderer::FillCoverage(const CoverageSamples& coverage, long colour, long alpha,
                                   double x, double y, double w, double h) {
  if (!m_cr || !ReadableCoverage(coverage) || !Finite({x, y, w, h}) || w == 0 || h == 0) return 1;
  FlushFontGlyphs();
  if (!TransformInvertible()) return 0;
  const cairo_matrix_t m =
      PictureMatrix(uint32_t(coverage.width), uint32_t(coverage.height), x, y, w, h);
  const CCoverageRun::Paint paint{colour, alpha, m_blend};
  if (LargeSource(uint32_t(coverage.width), uint32_t(coverage.height)) ||
      !JoinCoverageRun(coverage, m, paint))
    MaskWithCoverage(coverage, m, paint);
  return 0;
}

// Placed upright (or turned a quarter), the coverage's corners lie on pixel corners: its
// reduction depends only on the linear part of the matrix and is laid at whole pixels.
bool CRasterRenderer::JoinCoverageRun(const CoverageSamples& coverage, const cairo_matrix_t& m,
                                      const CCoverageRun::Paint& paint) {
  if (!(m.xy == 0 && m.yx == 0) && !(m.xx == 0 && m.yy == 0)) return false;
  if (std::fabs(m.x0) > kMaxPlace || std::fabs(m.y0) > kMaxPlace) return false;
  const double spanX = m.xx * coverage.width + m.xy * coverage.height,
               spanY = m.yx * coverage.width + m.yy * coverage.height;
  const double width = std::round(std::fabs(spanX)), height = std::round(std::fabs(spanY));
  if (width < 1 || height < 1 || width * height > double(kMaxKeptReductionBytes)) return false;
  // Where the samples' origin lies on the reduction: a flipped side starts at its far end.
  const double originX = spanX < 0 ? width : 0, originY = spanY < 0 ? height : 0;
  const CKeptCoverage::Key key{coverage.samples, m.xx, m.yx, m.xy, m.yy};
  cairo_surface_t* reduced = m_keptCoverage.Find(key);
  OwnedSurface made;
  if (!reduced) {
    const cairo_matrix_t toReduced{m.xx, m.yx, m.xy, m.yy, originX, originY};
    made = ReducedCoverage(coverage, toReduced, int(width), int(height));
    if (!made) return false;
    m_keptCoverage.Keep(key, coverage, made.get());
    reduced = made.get();
  }
  const int x = int(m.x0 - originX), y = int(m.y0 - originY);
  if (!m_coverageRun.Accepts(paint, reduced, x, y)) FlushCoverage();
  m_coverageRun.Add(paint, reduced, x, y);
  return true;
}

long CRasterRenderer::FillKeptShape(const KeptShape& shape) {
  if (!m_cr || m_inClip || m_brush.type != c_BrushTypeSolid || !TransformInvertible()) return 1;
  CKeptShapes::Placed placed;
  if (!CKeptShapes::OfThisThread().Find(shape, UserToDevice(), &placed)) return 1;
  FlushFontGlyphs();
  const CCoverageRun::Paint paint{Shown(m_brush.colour1), m_brush.alpha1, m_blend};
  const int x = int(placed.x), y = int(placed.y);
  if (!m_coverageRun.Accepts(paint, placed.coverage, x, y)) FlushCoverage();
  m_coverageRun.Add(paint, placed.coverage, x, y);
  return 0;
}

void CRasterRenderer::FlushCoverage() {
  int x = 0, y = 0;
  const CCoverageRun::Paint paint = m_coverageRun.PaintOf();
  OwnedSurface run(m_coverageRun.Compose(&x, &y));
  if (!m_cr || !run) return;
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_set_operator(m_cr, m_inMaskLayer ? CAIRO_OPERATOR_OVER : paint.blend);
  SetColour(m_cr, paint.colour, paint.alpha);
  cairo_mask_surface(m_cr, run.get(), x, y);
  cairo_restore(m_cr);
  EndMasked(masked);
}

// Coverage with a side beyond kMaxSourceSide goes to cairo in pieces.
void CRasterRenderer::MaskWithCoverage(const CoverageSamples& coverage, const cairo_matrix_t& m,
                                       const CCoverageRun::Paint& paint) {
  FlushCoverage();
  const uint32_t w = uint32_t(coverage.width), h = uint32_t(coverage.height);
  const bool large = LargeSource(w, h);
  OwnedSurface samples = large ? nullptr : CoverageSurface(coverage);
  if (!large && !samples) return;
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  cairo_new_path(m_cr);
  cairo_set_matrix(m_cr, &m);
  cairo_set_operator(m_cr, DrawOperator());
  SetColour(m_cr, paint.colour, paint.alpha);
  if (large) {
    ClipToPlace(0, 0, double(w), double(h));
    const SourceSamples source{coverage.samples, coverage.width, w, h, 1};
    PaintInPieces(source, PicturePlace{0, 0, 0, 0, w, h},
                  [this](cairo_pattern_t* pattern) { cairo_mask(m_cr, pattern); });
  } else if (SamplesShapedAt(m_cr, w, h)) {
    // Enlarged hugely: each sample a shape (see PaintSamplesAsShapes).
    double guard[4];
    GuardBox(1, guard);
    for (uint32_t j = 0; j < h; ++j) {
      for (uint32_t i = 0; i < w; ++i) {
        const uint8_t c = coverage.samples[size_t(j) * size_t(w) + i];
        if (c == 0) continue;
        cairo_new_path(m_cr);
        AppendRectangle(m_cr, i, j, 1, 1, guard);
        SetColour(m_cr, paint.colour, paint.alpha * c / 255);
        cairo_fill(m_cr);
      }
    }
  } else {
    double pw = 0, ph = 0;
    cairo_pattern_t* pattern = PicturePattern(m_cr, &samples, &pw, &ph);
    ClipToPlace(0, 0, pw, ph);
    cairo_mask(m_cr, pattern);
    cairo_pattern_destroy(pattern);
  }
  cairo_restore(m_cr);
  EndMasked(masked);
}

}  // namespace raster
}  // namespace NSPictor

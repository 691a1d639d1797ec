// The raster renderer's pictures: straight-alpha pictures premultiplied, fitted to device
// pixels and painted under the transform.
#include "RasterRenderer_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NSPictor {
namespace raster {

namespace {

// A device span [lo, hi] widened to the whole pixels it touches (ends within a hundredth of
// a pixel of a pixel edge stay there), or with `nearest` each end moved to the nearest pixel
// edge; at least one pixel wide either way.
void FitSpanToPixels(double* lo, double* hi, bool nearest) {
  const double kSlack = 0.01;
  const double from = nearest ? std::round(*lo) : std::floor(*lo + kSlack);
  double to = nearest ? std::round(*hi) : std::ceil(*hi - kSlack);
  if (to <= from) to = from + 1;
  *lo = from, *hi = to;
}

// A picture drawn upright (or turned a quarter) covers every device pixel its area touches,
// as other PDF viewers draw them: a one-sample rule thinner than a pixel stays solid, and
// strips laid edge to edge leave no light seams. With `nearest` (glyph bitmaps) its edges go
// to the nearest pixel edges instead, so that a bitmap drawn at its own size keeps it.
// `m` maps the picture's (0, 0, width, height) to the device; turned pictures at other
// angles keep it.
void FitToPixels(cairo_matrix_t* matrix, uint32_t width, uint32_t height, bool nearest) {
  const cairo_matrix_t m = *matrix;
  const bool upright = m.xy == 0 && m.yx == 0, quarter = m.xx == 0 && m.yy == 0;
  if (!upright && !quarter) return;
  // The device x and y of the picture's corners (0, 0) and (width, height).
  double x0 = m.x0, y0 = m.y0, x1 = m.x0 + m.xx * width + m.xy * height,
         y1 = m.y0 + m.yx * width + m.yy * height;
  const bool flipX = x1 < x0, flipY = y1 < y0;
  double left = std::min(x0, x1), right = std::max(x0, x1);
  double top = std::min(y0, y1), bottom = std::max(y0, y1);
  FitSpanToPixels(&left, &right, nearest);
  FitSpanToPixels(&top, &bottom, nearest);
  x0 = flipX ? right : left, x1 = flipX ? left : right;
  y0 = flipY ? bottom : top, y1 = flipY ? top : bottom;
  if (upright)
    cairo_matrix_init(matrix, (x1 - x0) / width, 0, 0, (y1 - y0) / height, x0, y0);
  else
    cairo_matrix_init(matrix, 0, (y1 - y0) / width, (x1 - x0) / height, 0, x0, y0);
}

// The picture (ARGB32 or A8) with each column repeated `kx` times and each row `ky` times;
// null when the copy would pass 2^24 pixels (64 MiB) or a side's bound, or cannot be had.
template <typename Sample>
cairo_surface_t* RepeatedSamples(cairo_surface_t* picture, uint32_t kx, uint32_t ky) {
  constexpr uint64_t kMaxRepeatedPixels = uint64_t(1) << 24;
  const uint64_t iw = uint64_t(cairo_image_surface_get_width(picture)),
                 ih = uint64_t(cairo_image_surface_get_height(picture));
  const uint64_t w = iw * kx, h = ih * ky;
  if (w > uint64_t(IPictorRenderer::kMaxSide) || h > uint64_t(IPictorRenderer::kMaxSide) ||
      w * h > kMaxRepeatedPixels)
    return nullptr;
  cairo_surface_t* out =
      cairo_image_surface_create(cairo_image_surface_get_format(picture), int(w), int(h));
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_surface_flush(picture);
  const uint8_t* in = cairo_image_surface_get_data(picture);
  const size_t inStride = size_t(cairo_image_surface_get_stride(picture));
  uint8_t* data = cairo_image_surface_get_data(out);
  const size_t stride = size_t(cairo_image_surface_get_stride(out));
  for (uint64_t y = 0; y < h; ++y) {
    const Sample* src = reinterpret_cast<const Sample*>(in + size_t(y / ky) * inStride);
    Sample* dst = reinterpret_cast<Sample*>(data + size_t(y) * stride);
    for (uint64_t x = 0; x < w; ++x) dst[x] = src[x / kx];
  }
  cairo_surface_mark_dirty(out);
  return out;
}

cairo_surface_t* Repeated(cairo_surface_t* picture, uint32_t kx, uint32_t ky) {
  return cairo_image_surface_get_format(picture) == CAIRO_FORMAT_A8
             ? RepeatedSamples<uint8_t>(picture, kx, ky)
             : RepeatedSamples<uint32_t>(picture, kx, ky);
}

}  // namespace

void SampleScale(cairo_t* cr, double* sx, double* sy) {
  double ux = 1, uy = 0, vx = 0, vy = 1;
  cairo_user_to_device_distance(cr, &ux, &uy);
  cairo_user_to_device_distance(cr, &vx, &vy);
  *sx = std::hypot(ux, uy), *sy = std::hypot(vx, vy);
}

double FilterMargin(double sx, double sy) {
  const double perPixel = 1 / std::max(std::min(sx, sy), 1e-6);
  return 2 + 3 * std::ceil(std::min(perPixel, double(IPictorRenderer::kMaxSide)));
}

void RepeatCounts(double sx, double sy, uint32_t* kx, uint32_t* ky) {
  *kx = *ky = 1;
  if ((sx >= 1 && sy >= 1) || (sx <= 1 && sy <= 1)) return;
  const double most = double(IPictorRenderer::kMaxSide);
  *kx = sx > 1 ? uint32_t(std::min(std::ceil(sx), most)) : 1;
  *ky = sy > 1 ? uint32_t(std::min(std::ceil(sy), most)) : 1;
}

namespace {

// Whether the picture's data can be read as rows of its width, within the size bounds.
bool ReadablePicture(const Aggplus::CImage& image) {
  const uint32_t iw = image.GetWidth(), ih = image.GetHeight();
  if (!image.GetData() || iw == 0 || ih == 0 || uint64_t(iw) * ih > IPictorRenderer::kMaxPixels)
    return false;
  return uint64_t(std::abs(int64_t(image.GetStride()))) >= uint64_t(iw) * 4;
}

// The picture's straight blue-green-red-alpha rows as a premultiplied surface, top row
// first; null when cairo cannot make the surface.
OwnedSurface PremultipliedCopy(const Aggplus::CImage& image) {
  const uint32_t iw = image.GetWidth(), ih = image.GetHeight();
  const int32_t stride = image.GetStride();
  OwnedSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(iw), int(ih)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  uint8_t* out = cairo_image_surface_get_data(surface.get());
  const int outStride = cairo_image_surface_get_stride(surface.get());
  const uint8_t* in = image.GetData();
  for (uint32_t row = 0; row < ih; ++row) {
    // A negative stride: the buffer starts with the bottom row.
    const uint8_t* src = stride < 0 ? in + size_t(ih - 1 - row) * size_t(-int64_t(stride))
                                    : in + size_t(row) * size_t(stride);
    uint8_t* dst = out + size_t(row) * size_t(outStride);
    for (uint32_t col = 0; col < iw; ++col) {
      const unsigned a = src[4 * col + 3];
      for (int c = 0; c < 3; ++c) dst[4 * col + c] = uint8_t((src[4 * col + c] * a + 127) / 255);
      dst[4 * col + 3] = uint8_t(a);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// Enlarged along one side only (a soft mask of another shape than its picture), the filter
// would blur that side's samples into each other: its samples are repeated until that side
// too is reduced, so both keep their edges. Sets the repeat counts (1 when the copy cannot
// be had) and scales the current matrix to match.
void RepeatEnlargedSide(cairo_t* cr, OwnedSurface* surface, double sx, double sy, uint32_t* kx,
                        uint32_t* ky) {
  RepeatCounts(sx, sy, kx, ky);
  OwnedSurface repeated(Repeated(surface->get(), *kx, *ky));
  if (!repeated) {
    *kx = *ky = 1;
    return;
  }
  *surface = std::move(repeated);
  cairo_scale(cr, 1.0 / *kx, 1.0 / *ky);
}

// Whether every pixel of the picture is opaque: its straight rows are then premultiplied too.
bool Opaque(const Aggplus::CImage& image) {
  const uint32_t iw = image.GetWidth(), ih = image.GetHeight();
  const size_t stride = size_t(image.GetStride());
  for (uint32_t row = 0; row < ih; ++row) {
    const uint8_t* p = image.GetData() + row * stride + 3;
    uint8_t all = 255;
    for (uint32_t col = 0; col < iw; ++col) all &= p[4 * col];
    if (all != 255) return false;
  }
  return true;
}

// The picture as a surface cairo draws from: an opaque picture of top-down rows is lent as
// it is (the image must outlive the surface), any other is copied premultiplied.
OwnedSurface PictureSurface(const Aggplus::CImage& image) {
  const int32_t stride = image.GetStride();
  const bool aligned = stride > 0 && stride % 4 == 0 && reinterpret_cast<uintptr_t>(image.GetData()) % 4 == 0;
  if (!aligned || !Opaque(image)) return PremultipliedCopy(image);
  OwnedSurface surface(cairo_image_surface_create_for_data(
      image.GetData(), CAIRO_FORMAT_ARGB32, int(image.GetWidth()), int(image.GetHeight()), stride));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return PremultipliedCopy(image);
  return surface;
}

// The picture's straight colours as an opaque surface, top row first, and, when `coverage`
// is given, its alpha times `alpha` / 255 as an A8 surface; false when cairo cannot make them.
bool SplitAlpha(const Aggplus::CImage& image, unsigned alpha, OwnedSurface* colours,
                OwnedSurface* coverage) {
  const uint32_t iw = image.GetWidth(), ih = image.GetHeight();
  const int32_t stride = image.GetStride();
  OwnedSurface rgb(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(iw), int(ih)));
  OwnedSurface a8(coverage ? cairo_image_surface_create(CAIRO_FORMAT_A8, int(iw), int(ih))
                           : nullptr);
  if (cairo_surface_status(rgb.get()) != CAIRO_STATUS_SUCCESS ||
      (coverage && cairo_surface_status(a8.get()) != CAIRO_STATUS_SUCCESS))
    return false;
  uint8_t* outRgb = cairo_image_surface_get_data(rgb.get());
  const size_t rgbStride = size_t(cairo_image_surface_get_stride(rgb.get()));
  uint8_t* outA = coverage ? cairo_image_surface_get_data(a8.get()) : nullptr;
  const size_t aStride = coverage ? size_t(cairo_image_surface_get_stride(a8.get())) : 0;
  for (uint32_t row = 0; row < ih; ++row) {
    // A negative stride: the buffer starts with the bottom row.
    const uint8_t* src = stride < 0
                             ? image.GetData() + size_t(ih - 1 - row) * size_t(-int64_t(stride))
                             : image.GetData() + size_t(row) * size_t(stride);
    uint8_t* dst = outRgb + row * rgbStride;
    for (uint32_t col = 0; col < iw; ++col) {
      std::memcpy(dst + 4 * col, src + 4 * col, 3);
      dst[4 * col + 3] = 255;
    }
    if (!outA) continue;
    uint8_t* dstA = outA + row * aStride;
    for (uint32_t col = 0; col < iw; ++col)
      dstA[col] = uint8_t((src[4 * col + 3] * alpha + 127) / 255);
  }
  cairo_surface_mark_dirty(rgb.get());
  *colours = std::move(rgb);
  if (coverage) {
    cairo_surface_mark_dirty(a8.get());
    *coverage = std::move(a8);
  }
  return true;
}

// Moves a pattern of a part's samples (a repeated copy's: kx, ky each) to where they lie in
// the picture.
void PlacePart(cairo_pattern_t* pattern, int32_t left, int32_t top, double kx, double ky) {
  if (left == 0 && top == 0) return;
  cairo_matrix_t offset;
  cairo_matrix_init_translate(&offset, -left * kx, -top * ky);
  cairo_pattern_set_matrix(pattern, &offset);
}

// Samples [from, to) of a side of `size` samples, widened by `margin` and kept inside it.
void SidePart(double lo, double hi, double margin, uint32_t size, int32_t* from, int32_t* count) {
  const double a = std::clamp(std::floor(lo - margin), 0.0, double(size));
  const double b = std::clamp(std::ceil(hi + margin), 0.0, double(size));
  *from = int32_t(a);
  *count = int32_t(std::max(0.0, b - a));
}

// The part of the picture under the device box [x0, x1) x [y0, y1) as the current matrix
// lays its samples, widened by `margin` samples; empty for an empty box.
PictureWindow PartUnder(cairo_t* cr, const double box[4], uint32_t width, uint32_t height,
                        double margin) {
  if (!(box[2] > box[0]) || !(box[3] > box[1])) return {};
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  for (int corner = 0; corner < 4; ++corner) {
    double px = box[corner & 1 ? 2 : 0], py = box[corner & 2 ? 3 : 1];
    cairo_device_to_user(cr, &px, &py);
    lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
    lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
  }
  PictureWindow part;
  SidePart(lo[0], hi[0], margin, width, &part.left, &part.width);
  SidePart(lo[1], hi[1], margin, height, &part.top, &part.height);
  if (part.width == 0 || part.height == 0) return {};
  return part;
}

bool InsidePicture(const PictureWindow& w, uint32_t width, uint32_t height) {
  return w.left >= 0 && w.top >= 0 && w.width > 0 && w.height > 0 &&
         int64_t(w.left) + w.width <= int64_t(width) && int64_t(w.top) + w.height <= int64_t(height);
}

}  // namespace

cairo_pattern_t* PicturePattern(cairo_t* cr, OwnedSurface* surface, double* width, double* height,
                                bool smooth) {
  const uint32_t iw = uint32_t(cairo_image_surface_get_width(surface->get())),
                 ih = uint32_t(cairo_image_surface_get_height(surface->get()));
  // Enlarged pictures keep their pixels square, as other PDF viewers draw them, unless
  // smoothed; reduced ones are filtered.
  double sx = 1, sy = 1;
  SampleScale(cr, &sx, &sy);
  const bool enlarged = sx >= 1 && sy >= 1;
  uint32_t kx = 1, ky = 1;
  if (!smooth && !enlarged && (sx > 1 || sy > 1)) RepeatEnlargedSide(cr, surface, sx, sy, &kx, &ky);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface->get());
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, enlarged && !smooth ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  *width = double(iw) * kx, *height = double(ih) * ky;
  return pattern;
}

// A picture (an Aggplus::CImage of straight blue-green-red-alpha rows) stretched over the
// rectangle (x, y, w, h) under the transform.
long CRasterRenderer::DrawImage(IGrObject* object, const double& x, const double& y,
                                const double& w, const double& h) {
  auto* image = dynamic_cast<Aggplus::CImage*>(object);
  if (!image) return 1;
  const PictureWindow whole{0, 0, int32_t(image->GetWidth()), int32_t(image->GetHeight())};
  return DrawImagePart(object, whole, image->GetWidth(), image->GetHeight(), x, y, w, h);
}

long CRasterRenderer::DrawImagePart(IGrObject* object, const PictureWindow& window,
                                    uint32_t width, uint32_t height, double x, double y,
                                    double w, double h) {
  auto* image = dynamic_cast<Aggplus::CImage*>(object);
  if (!m_cr || !image || !Finite({x, y, w, h}) || w == 0 || h == 0 || !ReadablePicture(*image) ||
      !InsidePicture(window, width, height) || image->GetWidth() != uint32_t(window.width) ||
      image->GetHeight() != uint32_t(window.height))
    return 1;
  const PicturePlace place{x, y, w, h, width, height, window.left, window.top};
  if (LargeSource(image->GetWidth(), image->GetHeight())) {
    FlushGlyphs();
    if (TransformInvertible()) PaintLargePicture(*image, place);
    return 0;
  }
  // Smoothed, a picture with alpha has its colours blended and its alpha kept square, as
  // PDF viewers draw an interpolated image through its mask.
  if (m_pictureSmoothing && !(image->GetStride() > 0 && Opaque(*image))) {
    OwnedSurface colours, alpha;
    if (!SplitAlpha(*image, m_imageAlpha, &colours, &alpha)) return 1;
    FlushGlyphs();
    if (TransformInvertible())
      PaintThroughAlpha(std::move(colours), std::move(alpha), place, place, true);
    return 0;
  }
  OwnedSurface surface = PictureSurface(*image);
  if (!surface) return 1;
  FlushGlyphs();
  if (TransformInvertible()) PaintPicture(std::move(surface), place);
  return 0;
}

long CRasterRenderer::DrawImageThroughAlpha(IGrObject* object, const CoverageSamples& alpha,
                                            double x, double y, double w, double h) {
  auto* image = dynamic_cast<Aggplus::CImage*>(object);
  if (!m_cr || !image || !Finite({x, y, w, h}) || w == 0 || h == 0 || !ReadablePicture(*image) ||
      !ReadableCoverage(alpha) || LargeSource(image->GetWidth(), image->GetHeight()) ||
      LargeSource(uint32_t(alpha.width), uint32_t(alpha.height)))
    return 1;
  const PicturePlace colourPlace{x, y, w, h, image->GetWidth(), image->GetHeight()};
  const PicturePlace alphaPlace{x, y, w, h, uint32_t(alpha.width), uint32_t(alpha.height)};
  FlushGlyphs();
  if (!TransformInvertible()) return 0;
  if (ShapedAt(colourPlace) || ShapedAt(alphaPlace)) return 1;
  OwnedSurface colours, coverage = CoverageSurface(alpha);
  if (!coverage || !SplitAlpha(*image, 255, &colours, nullptr)) return 1;
  PaintThroughAlpha(std::move(colours), std::move(coverage), colourPlace, alphaPlace,
                    m_pictureSmoothing);
  return 0;
}

bool CRasterRenderer::ShapedAt(const PicturePlace& place) {
  cairo_save(m_cr);
  UsePictureMatrix(place);
  const bool shaped = SamplesShapedAt(m_cr, place.width, place.height);
  cairo_restore(m_cr);
  return shaped;
}

void CRasterRenderer::PaintLargePicture(const Aggplus::CImage& image, const PicturePlace& place) {
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  UsePictureMatrix(place);
  cairo_set_operator(m_cr, DrawOperator());
  ClipToPlace(0, 0, double(place.width), double(place.height));
  const SourceSamples source{image.GetData(), image.GetStride(), image.GetWidth(),
                             image.GetHeight(), 4};
  const double alpha = m_imageAlpha / 255.0;
  PaintInPieces(source, place, [this, alpha](cairo_pattern_t* pattern) {
    cairo_set_source(m_cr, pattern);
    cairo_paint_with_alpha(m_cr, alpha);
  });
  cairo_restore(m_cr);
  EndMasked(masked);
}

cairo_matrix_t CRasterRenderer::PictureMatrix(uint32_t width, uint32_t height, double x, double y,
                                              double w, double h) const {
  cairo_matrix_t m = UserToDevice();
  cairo_matrix_translate(&m, x, y);
  cairo_matrix_scale(&m, w / width, h / height);
  FitToPixels(&m, width, height, m_pictureEdges == PictureEdges::kNearest);
  return m;
}

PictureWindow CRasterRenderer::VisiblePart(uint32_t width, uint32_t height, double x, double y,
                                           double w, double h) {
  const PictureWindow whole{0, 0, int32_t(width), int32_t(height)};
  if (!m_cr || !Finite({x, y, w, h}) || w == 0 || h == 0 || width == 0 || height == 0 ||
      width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX) || !TransformInvertible())
    return whole;
  FlushGlyphs();
  cairo_save(m_cr);
  UsePictureMatrix({x, y, w, h, width, height});
  double sx = 1, sy = 1;
  SampleScale(m_cr, &sx, &sy);
  PictureWindow part = whole;
  // A picture enlarged along one side only is drawn from a copy of its own (see
  // RepeatEnlargedSide), which takes the whole picture; a large one is cut by itself.
  if ((sx >= 1 && sy >= 1) || (sx <= 1 && sy <= 1) || LargeSource(width, height)) {
    part = VisibleSamples(width, height, sx, sy);
    // A part moved off the picture's first sample would be drawn through a translated
    // pattern, which cairo rounds a little differently: the part keeps that corner.
    if (part.width > 0 && !LargeSource(width, height))
      part = {0, 0, part.left + part.width, part.top + part.height};
  }
  cairo_restore(m_cr);
  return part;
}

PictureWindow CRasterRenderer::VisibleSamples(uint32_t width, uint32_t height, double sx,
                                              double sy) {
  double box[4];
  cairo_matrix_t toDevice;
  cairo_get_matrix(m_cr, &toDevice);
  cairo_identity_matrix(m_cr);
  cairo_clip_extents(m_cr, &box[0], &box[1], &box[2], &box[3]);
  cairo_set_matrix(m_cr, &toDevice);
  box[0] = std::max(box[0], 0.0), box[1] = std::max(box[1], 0.0);
  box[2] = std::min(box[2], double(m_targetWidth)),
  box[3] = std::min(box[3], double(m_targetHeight));
  return PartUnder(m_cr, box, width, height, FilterMargin(sx, sy));
}

void CRasterRenderer::UsePictureMatrix(const PicturePlace& place) {
  cairo_new_path(m_cr);
  const cairo_matrix_t m =
      PictureMatrix(place.width, place.height, place.x, place.y, place.w, place.h);
  cairo_set_matrix(m_cr, &m);
}

// Samples enlarged past this many device pixels are painted as shapes: pixman places a
// picture through a 16.16 matrix, which can no longer tell such samples apart (a picture
// stretched over millions of pixels vanishes or shows the wrong sample).
constexpr double kShapedSampleScale = 256;
constexpr uint64_t kMaxShapedSamples = 65536;

bool SamplesShapedAt(cairo_t* cr, uint32_t width, uint32_t height) {
  double sx = 1, sy = 1;
  SampleScale(cr, &sx, &sy);
  return std::min(sx, sy) > kShapedSampleScale && uint64_t(width) * height <= kMaxShapedSamples;
}

namespace {

// A picture surface's premultiplied pixels (alpha in the top byte) as they lie in memory.
struct SurfaceRows {
  const uint8_t* data;
  int stride, width, height;
  uint32_t At(int x, int y) const {
    uint32_t word;
    std::memcpy(&word, data + size_t(y) * size_t(stride) + 4 * size_t(x), 4);
    return word;
  }
};

SurfaceRows RowsOf(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  return {cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface),
          cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface)};
}

// The four samples around (s, t) (in samples from the first one's centre, within the
// surface) blended by their distances, channel by channel.
uint32_t Blend(const SurfaceRows& rows, double s, double t) {
  const int i = std::min(int(s), rows.width - 1), j = std::min(int(t), rows.height - 1);
  const int i1 = std::min(i + 1, rows.width - 1), j1 = std::min(j + 1, rows.height - 1);
  const double fx = s - i, fy = t - j;
  const uint32_t p[4] = {rows.At(i, j), rows.At(i1, j), rows.At(i, j1), rows.At(i1, j1)};
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto c = [&](int k) { return double((p[k] >> shift) & 0xFF); };
    const double top = c(0) + (c(1) - c(0)) * fx, bottom = c(2) + (c(3) - c(2)) * fx;
    out |= uint32_t(std::lround(top + (bottom - top) * fy)) << shift;
  }
  return out;
}

}  // namespace

void CRasterRenderer::PaintSamplesAsShapes(cairo_surface_t* surface, const PicturePlace& place) {
  const SurfaceRows rows = RowsOf(surface);
  double guard[4];
  GuardBox(1, guard);
  for (int j = 0; j < rows.height; ++j) {
    for (int i = 0; i < rows.width; ++i) {
      const uint32_t word = rows.At(i, j);
      const double a = (word >> 24) / 255.0;
      if (a == 0) continue;
      cairo_new_path(m_cr);
      AppendRectangle(m_cr, place.left + i, place.top + j, 1, 1, guard);
      cairo_set_source_rgba(m_cr, ((word >> 16) & 0xFF) / 255.0 / a,
                            ((word >> 8) & 0xFF) / 255.0 / a, (word & 0xFF) / 255.0 / a,
                            a * m_imageAlpha / 255.0);
      cairo_fill(m_cr);
    }
  }
}

void CRasterRenderer::PaintSamplesBlended(cairo_surface_t* surface, const PicturePlace& place) {
  const SurfaceRows rows = RowsOf(surface);
  cairo_matrix_t toPicture;
  cairo_get_matrix(m_cr, &toPicture);
  // The device pixels the picture can cover inside the clip and the target.
  double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int corner = 0; corner < 4; ++corner) {
    double x = corner & 1 ? place.width : 0, y = corner & 2 ? place.height : 0;
    cairo_matrix_transform_point(&toPicture, &x, &y);
    box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
  }
  double clip[4];
  cairo_identity_matrix(m_cr);
  cairo_clip_extents(m_cr, &clip[0], &clip[1], &clip[2], &clip[3]);
  cairo_set_matrix(m_cr, &toPicture);
  const int x0 = int(std::max({std::floor(box[0]), std::floor(clip[0]), 0.0}));
  const int y0 = int(std::max({std::floor(box[1]), std::floor(clip[1]), 0.0}));
  const int x1 = int(std::min({std::ceil(box[2]), std::ceil(clip[2]), double(m_targetWidth)}));
  const int y1 = int(std::min({std::ceil(box[3]), std::ceil(clip[3]), double(m_targetHeight)}));
  if (x1 <= x0 || y1 <= y0 || cairo_matrix_invert(&toPicture) != CAIRO_STATUS_SUCCESS) return;
  OwnedSurface blended(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0));
  if (cairo_surface_status(blended.get()) != CAIRO_STATUS_SUCCESS) return;
  uint8_t* out = cairo_image_surface_get_data(blended.get());
  const int outStride = cairo_image_surface_get_stride(blended.get());
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(out + size_t(y - y0) * size_t(outStride));
    for (int x = x0; x < x1; ++x) {
      double u = x + 0.5, v = y + 0.5;
      cairo_matrix_transform_point(&toPicture, &u, &v);
      // From the centre of the part's first sample, kept on the samples (their edge ones
      // reach the picture's edge).
      double s = std::clamp(u - place.left - 0.5, 0.0, double(rows.width - 1));
      double t = std::clamp(v - place.top - 0.5, 0.0, double(rows.height - 1));
      if (!(s >= 0)) s = 0;  // not a number
      if (!(t >= 0)) t = 0;
      row[x - x0] = Blend(rows, s, t);
    }
  }
  cairo_surface_mark_dirty(blended.get());
  ClipToPlace(0, 0, double(place.width), double(place.height));
  cairo_identity_matrix(m_cr);
  cairo_set_source_surface(m_cr, blended.get(), x0, y0);
  cairo_paint_with_alpha(m_cr, m_imageAlpha / 255.0);
}

void CRasterRenderer::PaintPicture(OwnedSurface surface, const PicturePlace& place) {
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  UsePictureMatrix(place);
  cairo_set_operator(m_cr, DrawOperator());
  if (SamplesShapedAt(m_cr, uint32_t(cairo_image_surface_get_width(surface.get())),
                      uint32_t(cairo_image_surface_get_height(surface.get())))) {
    if (m_pictureSmoothing)
      PaintSamplesBlended(surface.get(), place);
    else
      PaintSamplesAsShapes(surface.get(), place);
    cairo_restore(m_cr);
    EndMasked(masked);
    cairo_surface_finish(surface.get());
    return;
  }
  const double partWidth = cairo_image_surface_get_width(surface.get()),
               partHeight = cairo_image_surface_get_height(surface.get());
  double pw = 0, ph = 0;
  cairo_pattern_t* pattern = PicturePattern(m_cr, &surface, &pw, &ph, m_pictureSmoothing);
  const double kx = pw / partWidth, ky = ph / partHeight;
  PlacePart(pattern, place.left, place.top, kx, ky);
  cairo_set_source(m_cr, pattern);
  cairo_pattern_destroy(pattern);
  ClipToPlace(0, 0, double(place.width) * kx, double(place.height) * ky);
  cairo_paint_with_alpha(m_cr, m_imageAlpha / 255.0);
  cairo_restore(m_cr);
  EndMasked(masked);
  // A lent picture's pixels go with the caller: nothing may read them later.
  cairo_surface_finish(surface.get());
}

void CRasterRenderer::PaintThroughAlpha(OwnedSurface colours, OwnedSurface alpha,
                                        const PicturePlace& colourPlace,
                                        const PicturePlace& alphaPlace, bool smooth) {
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  UsePictureMatrix(colourPlace);
  cairo_set_operator(m_cr, DrawOperator());
  // The colours first: cairo keeps a source in the user space it was set in.
  const double colourWidth = cairo_image_surface_get_width(colours.get()),
               colourHeight = cairo_image_surface_get_height(colours.get());
  double pw = 0, ph = 0;
  cairo_pattern_t* source = PicturePattern(m_cr, &colours, &pw, &ph, smooth);
  double kx = pw / colourWidth, ky = ph / colourHeight;
  PlacePart(source, colourPlace.left, colourPlace.top, kx, ky);
  cairo_set_source(m_cr, source);
  cairo_pattern_destroy(source);
  ClipToPlace(0, 0, double(colourPlace.width) * kx, double(colourPlace.height) * ky);
  // The alpha on its own samples' grid, over the same device box.
  UsePictureMatrix(alphaPlace);
  const double alphaWidth = cairo_image_surface_get_width(alpha.get()),
               alphaHeight = cairo_image_surface_get_height(alpha.get());
  cairo_pattern_t* mask = PicturePattern(m_cr, &alpha, &pw, &ph);
  kx = pw / alphaWidth, ky = ph / alphaHeight;
  PlacePart(mask, alphaPlace.left, alphaPlace.top, kx, ky);
  cairo_mask(m_cr, mask);
  cairo_pattern_destroy(mask);
  cairo_restore(m_cr);
  EndMasked(masked);
}

}  // namespace raster
}  // namespace NSPictor

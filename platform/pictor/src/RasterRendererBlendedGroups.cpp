// The raster renderer's non-isolated groups painted with a blend mode other than Normal, and
// the non-isolated groups inside them. Their drawing goes through a context of its own onto
// two rasters at once: a copy of what lies below, which the drawing blends with, and the
// group's own coverage. When the group ends, what lay below is taken back out of its
// colours, and the layer left is painted as an isolated group's is.
#include "RasterRenderer_p.h"

namespace NSPictor {
namespace raster {

namespace {

OwnedSurface Raster(cairo_format_t format, int width, int height) {
  OwnedSurface surface(cairo_image_surface_create(format, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

uint32_t* Row(cairo_surface_t* surface, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) +
                                     size_t(y) * size_t(cairo_image_surface_get_stride(surface)));
}

// The raster that holds the colours drawn onto a surface (a tee's first one: a blended
// group's rasters are drawn through a tee), and the offset from the page's device pixels
// to its own; no raster when it holds no readable ARGB32 image.
struct ColourRaster {
  cairo_surface_t* surface = nullptr;
  long dx = 0, dy = 0;
  // The surface's pixels, read once: these are looked up for every pixel of a layer.
  const uint8_t* data = nullptr;
  size_t stride = 0;
  long width = 0, height = 0;
};

ColourRaster ColoursOf(cairo_surface_t* target) {
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(target, &dx, &dy);
  if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_TEE)
    target = cairo_tee_surface_index(target, 0);
  if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
    return ColourRaster();
  cairo_surface_flush(target);
  const uint8_t* data = cairo_image_surface_get_data(target);
  if (!data) return ColourRaster();
  return ColourRaster{target,
                      std::lround(dx),
                      std::lround(dy),
                      data,
                      size_t(cairo_image_surface_get_stride(target)),
                      cairo_image_surface_get_width(target),
                      cairo_image_surface_get_height(target)};
}

// The word at device pixel (x, y), transparent outside the raster.
uint32_t DeviceWord(const ColourRaster& raster, long x, long y) {
  if (!raster.data) return 0;
  x += raster.dx;
  y += raster.dy;
  if (x < 0 || y < 0 || x >= raster.width || y >= raster.height) return 0;
  return reinterpret_cast<const uint32_t*>(raster.data + size_t(y) * raster.stride)[x];
}

// The group's colour with the backdrop taken out, premultiplied by the group's coverage g:
// C = Cn + (Cn - C0) (a0 / g - a0), from what the layer holds (Cn) and what lay below (C0,
// alpha a0).
uint32_t WithoutBackdrop(uint32_t layer, uint32_t below, uint8_t coverage) {
  if (coverage == 0) return 0;
  // Where the group covered wholly and left the layer opaque, or nothing lay below and the
  // layer's alpha is its coverage, C is Cn: the layer is its own colour.
  const uint8_t alpha = uint8_t(layer >> 24);
  if ((coverage == 255 && alpha == 255) || ((below >> 24) == 0 && alpha == coverage))
    return layer;
  const double g = coverage / 255.0, an = (layer >> 24) / 255.0, a0 = (below >> 24) / 255.0;
  uint32_t word = uint32_t(coverage) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const double cn = an > 0 ? ((layer >> shift) & 0xFF) / 255.0 / an : 0;
    const double c0 = a0 > 0 ? ((below >> shift) & 0xFF) / 255.0 / a0 : 0;
    const double c = std::clamp(cn + (cn - c0) * (a0 / g - a0), 0.0, 1.0);
    word |= uint32_t(c * g * 255 + 0.5) << shift;  // not negative: lround without the call
  }
  return word;
}

// A copy of `below`'s colours under the raster, which begins at device pixel (left, top).
void CopyBelow(cairo_surface_t* raster, cairo_surface_t* below, int left, int top) {
  const ColourRaster from = ColoursOf(below);
  cairo_surface_flush(raster);
  // Row by row, transparent where `below` does not reach: each object of a knockout group
  // over what lies below takes such a copy of the whole clip.
  const long width = cairo_image_surface_get_width(raster);
  const long height = cairo_image_surface_get_height(raster);
  // The raster's columns that `below` holds, and where they start there.
  const long shift = left + from.dx;
  const long first = std::clamp(-shift, 0L, width);
  const long end = std::clamp(from.width - shift, first, width);
  for (long y = 0; y < height; ++y) {
    uint32_t* row = Row(raster, int(y));
    const long source = y + top + from.dy;
    std::fill(row, row + width, 0u);
    if (source < 0 || source >= from.height) continue;
    const uint32_t* words =
        reinterpret_cast<const uint32_t*>(from.data + size_t(source) * from.stride);
    std::copy(words + first + shift, words + end + shift, row + first);
  }
  cairo_surface_mark_dirty(raster);
}

}  // namespace

long CRasterRenderer::BeginBackdropGroup(bool blended) {
  if (!m_cr) return 1;
  // Onto a blended group's rasters, a layer that began from a copy of what lies below would
  // add that copy to the coverage: such groups take this way too.
  const bool ontoCoverage =
      cairo_surface_get_type(cairo_get_group_target(m_cr)) == CAIRO_SURFACE_TYPE_TEE;
  if (!blended && !ontoCoverage) return BeginNormalBackdropGroup();
  return BeginBlendedBackdropGroup(nullptr);
}

long CRasterRenderer::BeginGroupOverKnockoutStart() {
  if (!m_cr) return 1;
  return BeginBlendedBackdropGroup(BackdropSource(cairo_get_group_target(m_cr)));
}

long CRasterRenderer::BeginBlendedBackdropGroup(cairo_surface_t* start) {
  FlushGlyphs();
  if (m_groupDepth >= kMaxGroupDepth) {
    ++m_refusedGroups;
    return 1;
  }
  double x0, y0, x1, y1;
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
  cairo_restore(m_cr);
  const int left = int(std::floor(std::max(0.0, x0))), top = int(std::floor(std::max(0.0, y0)));
  const int width = int(std::ceil(std::min(double(m_targetWidth), x1))) - left;
  const int height = int(std::ceil(std::min(double(m_targetHeight), y1))) - top;
  if (width <= 0 || height <= 0) return BeginGroup();
  m_layerPixels += uint64_t(width) * uint64_t(height);
  OwnedSurface colour = Raster(CAIRO_FORMAT_ARGB32, width, height);
  OwnedSurface coverage = Raster(CAIRO_FORMAT_A8, width, height);
  if (!colour || !coverage) return BeginGroup();
  CopyBelow(colour.get(), start ? start : cairo_get_group_target(m_cr), left, top);
  OwnedSurface both(cairo_tee_surface_create(colour.get()));
  cairo_tee_surface_add(both.get(), coverage.get());
  cairo_surface_set_device_offset(both.get(), -left, -top);
  cairo_t* cr = cairo_create(both.get());
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    return BeginGroup();
  }
  ++m_groupDepth;
  m_blendedGroups.push_back(
      BlendedGroup{m_cr, cr, std::move(colour), std::move(coverage), left, top, m_groupDepth,
                   start});
  SettlePath();
  m_cr = cr;
  return 0;
}

bool CRasterRenderer::EndsBlendedGroup() const {
  return !m_blendedGroups.empty() && m_cr == m_blendedGroups.back().cr &&
         m_groupDepth == m_blendedGroups.back().depth;
}

void CRasterRenderer::DropBlendedGroup() {
  SettlePath();
  cairo_destroy(m_blendedGroups.back().cr);
  m_cr = m_blendedGroups.back().below;
  m_blendedGroups.pop_back();
}

// Back to the context below; the layer left holds the group's own colours and coverage.
cairo_pattern_t* CRasterRenderer::EndBlendedGroup() {
  BlendedGroup group = std::move(m_blendedGroups.back());
  m_blendedGroups.pop_back();
  SettlePath();
  cairo_destroy(group.cr);
  m_cr = group.below;
  cairo_surface_t* colour = group.colour.get();
  cairo_surface_t* coverage = group.coverage.get();
  cairo_surface_flush(colour);
  cairo_surface_flush(coverage);
  const ColourRaster below =
      ColoursOf(group.start ? group.start : cairo_get_group_target(m_cr));
  const int width = cairo_image_surface_get_width(colour);
  uint32_t lastLayer = 0, lastUnder = 0, lastWord = 0;
  uint8_t lastShape = 0;
  for (int y = 0; y < cairo_image_surface_get_height(colour); ++y) {
    uint32_t* row = Row(colour, y);
    const uint8_t* shape = cairo_image_surface_get_data(coverage) +
                           size_t(y) * size_t(cairo_image_surface_get_stride(coverage));
    for (int x = 0; x < width; ++x) {
      // Outside its shape the group holds nothing (most of a wide group's small objects);
      // flat fills repeat the last pixel's words, whose answer serves again.
      if (shape[x] == 0) {
        row[x] = 0;
        continue;
      }
      const uint32_t under = DeviceWord(below, long(x) + group.left, long(y) + group.top);
      if (shape[x] != lastShape || row[x] != lastLayer || under != lastUnder) {
        lastShape = shape[x], lastLayer = row[x], lastUnder = under;
        lastWord = WithoutBackdrop(row[x], under, shape[x]);
      }
      row[x] = lastWord;
    }
  }
  cairo_surface_mark_dirty(colour);
  cairo_surface_set_device_offset(colour, -group.left, -group.top);
  return cairo_pattern_create_for_surface(colour);
}

// The ended layer as one object of the knockout group whose rasters are drawn onto: where
// its shape lies they start again (the colours from what the group began from, no
// coverage), and the layer is painted there as PaintGroup paints it.
long CRasterRenderer::PaintGroupKnockingOutOfRasters(bool wholeShape) {
  const BlendedGroup& group = m_blendedGroups.back();
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  cairo_pattern_t* shape =
      wholeShape ? WholeShapeOfEndedLayer() : cairo_pattern_reference(m_endedGroup);
  cairo_restore(m_cr);
  cairo_surface_t* start = group.start ? group.start : cairo_get_group_target(group.below);
  cairo_t* colour = cairo_create(group.colour.get());
  cairo_translate(colour, -group.left, -group.top);
  cairo_set_operator(colour, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(colour, start, 0, 0);
  cairo_mask(colour, shape);
  cairo_destroy(colour);
  cairo_t* coverage = cairo_create(group.coverage.get());
  cairo_translate(coverage, -group.left, -group.top);
  cairo_set_operator(coverage, CAIRO_OPERATOR_DEST_OUT);
  cairo_set_source_rgba(coverage, 0, 0, 0, 1);
  cairo_mask(coverage, shape);
  cairo_destroy(coverage);
  PaintGroup();
  if (wholeShape) KeepShape(shape);
  cairo_pattern_destroy(shape);
  return 0;
}

}  // namespace raster
}  // namespace NSPictor

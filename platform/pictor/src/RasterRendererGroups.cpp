// The raster renderer's transparency groups and soft masks.
#include "RasterRenderer_p.h"

namespace NSPictor {
namespace raster {

void CRasterRenderer::PushLayer(cairo_content_t content) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
  cairo_restore(m_cr);
  const double w = std::min(x1, double(m_targetWidth)) - std::max(x0, 0.0);
  const double h = std::min(y1, double(m_targetHeight)) - std::max(y0, 0.0);
  if (w > 0 && h > 0) m_layerPixels += uint64_t(std::ceil(w) * std::ceil(h));
  cairo_push_group_with_content(m_cr, content);
}

bool CRasterRenderer::MasksDrawing() const {
  NonSeparableMode mode;
  return m_cr && !m_inMaskLayer && (m_softMask || NonSeparableModeOf(m_blend, &mode));
}

void CRasterRenderer::FillBox(double box[4]) {
  if (m_pathInDevice) {
    // The box of the points, curves' control points with them, is no tighter than needed.
    if (!m_devicePath.Bounds(box)) box[0] = box[1] = box[2] = box[3] = 0;
    box[0] = std::floor(box[0]) - 1, box[1] = std::floor(box[1]) - 1;
    box[2] = std::ceil(box[2]) + 1, box[3] = std::ceil(box[3]) + 1;
    GuardedBox(box);
    return;
  }
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_fill_extents(m_cr, &x0, &y0, &x1, &y1);
  // The user-space box's corners on the device; a pixel more each way for antialiasing.
  box[0] = box[1] = HUGE_VAL;
  box[2] = box[3] = -HUGE_VAL;
  for (double cx : {x0, x1})
    for (double cy : {y0, y1}) {
      double dx = cx, dy = cy;
      cairo_user_to_device(m_cr, &dx, &dy);
      box[0] = std::min(box[0], dx), box[1] = std::min(box[1], dy);
      box[2] = std::max(box[2], dx), box[3] = std::max(box[3], dy);
    }
  box[0] = std::floor(box[0]) - 1, box[1] = std::floor(box[1]) - 1;
  box[2] = std::ceil(box[2]) + 1, box[3] = std::ceil(box[3]) + 1;
  GuardedBox(box);
}

void CRasterRenderer::GuardedBox(double box[4]) const {
  // No further than the guard: cairo takes the box as a clip.
  double guard[4];
  GuardBox(1, guard);
  box[0] = std::max(box[0], guard[0]), box[1] = std::max(box[1], guard[1]);
  box[2] = std::min(box[2], guard[2]), box[3] = std::min(box[3], guard[3]);
}

bool CRasterRenderer::BeginMasked(const double* box) {
  if (!MasksDrawing()) return false;
  // The layer takes the clip's extents: clipped to the box, only what the drawing touches.
  m_maskLayerBoxed = box && Finite({box[0], box[1], box[2], box[3]}) && box[2] > box[0] &&
                     box[3] > box[1];
  if (m_maskLayerBoxed) {
    // The clip takes the path: it is kept in device units (exact in cairo's fixed point) and
    // laid back.
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cr, &matrix);
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_path_t* path = cairo_copy_path(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, box[0], box[1], box[2] - box[0], box[3] - box[1]);
    cairo_clip(m_cr);
    if (path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(m_cr, path);
    cairo_path_destroy(path);
    cairo_set_matrix(m_cr, &matrix);
  }
  PushLayer();
  m_inMaskLayer = true;
  return true;
}

void CRasterRenderer::EndMasked(bool began) {
  if (!began) return;
  m_inMaskLayer = false;
  NonSeparableMode mode;
  if (NonSeparableModeOf(m_blend, &mode)) {
    EndNonSeparable(mode);
  } else {
    cairo_pop_group_to_source(m_cr);
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    cairo_set_operator(m_cr, m_blend);
    cairo_mask_surface(m_cr, m_softMask, 0, 0);
    cairo_restore(m_cr);
  }
  if (m_maskLayerBoxed) cairo_restore(m_cr);
  m_maskLayerBoxed = false;
}

// The layer drawn with source-over (the soft mask taken into it) is blended in software.
void CRasterRenderer::EndNonSeparable(NonSeparableMode mode) {
  if (m_softMask) {
    cairo_save(m_cr);
    cairo_reset_clip(m_cr);  // the drawing was clipped already
    cairo_identity_matrix(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_rgba(m_cr, 0, 0, 0, 1);
    cairo_mask_surface(m_cr, m_softMask, 0, 0);
    cairo_restore(m_cr);
  }
  cairo_pattern_t* layer = cairo_pop_group(m_cr);
  cairo_surface_t* surface = nullptr;
  if (cairo_pattern_get_surface(layer, &surface) != CAIRO_STATUS_SUCCESS ||
      !BlendNonSeparableLayer(surface, cairo_get_group_target(m_cr), mode)) {
    cairo_save(m_cr);
    cairo_reset_clip(m_cr);  // clipped already; a clip's mask would miss the source again
    cairo_identity_matrix(m_cr);
    cairo_set_operator(m_cr, m_blend);
    cairo_set_source(m_cr, layer);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
  }
  cairo_pattern_destroy(layer);
}

long CRasterRenderer::BeginGroup() {
  if (!m_cr) return 1;
  FlushGlyphs();
  if (m_groupDepth >= kMaxGroupDepth) {
    ++m_refusedGroups;
    return 1;
  }
  PushLayer();
  ++m_groupDepth;
  return 0;
}

namespace {

// Marks the layers of groups that started from a copy of what lies below.
const cairo_user_data_key_t kBackdropLayerKey = {};
// On such a layer: the surface it copied, which stays as it was while the layer is open.
const cairo_user_data_key_t kBackdropSourceKey = {};

}  // namespace

cairo_surface_t* CRasterRenderer::BackdropSource(cairo_surface_t* layer) {
  return static_cast<cairo_surface_t*>(cairo_surface_get_user_data(layer, &kBackdropSourceKey));
}

namespace {

// The layer's surface when it holds a copy of what lay below it, else null.
cairo_surface_t* BackdropLayer(cairo_pattern_t* group) {
  cairo_surface_t* layer = nullptr;
  if (cairo_pattern_get_surface(group, &layer) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(layer) != CAIRO_SURFACE_TYPE_IMAGE ||
      !cairo_surface_get_user_data(layer, &kBackdropLayerKey))
    return nullptr;
  return layer;
}

// Limits drawing (in device pixels) to where the layer lies: only there does it hold what
// lay below.
void ClipToLayer(cairo_t* cr, cairo_surface_t* layer) {
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(layer, &dx, &dy);
  cairo_rectangle(cr, -dx, -dy, cairo_image_surface_get_width(layer),
                  cairo_image_surface_get_height(layer));
  cairo_clip(cr);
}

}  // namespace

long CRasterRenderer::BeginNormalBackdropGroup() {
  if (!m_cr) return 1;
  cairo_surface_t* below = cairo_get_group_target(m_cr);
  const long refused = BeginGroup();
  if (refused) return refused;
  cairo_surface_t* layer = cairo_get_group_target(m_cr);
  static char marker;
  cairo_surface_set_user_data(layer, &kBackdropLayerKey, &marker, nullptr);
  if (cairo_surface_set_user_data(layer, &kBackdropSourceKey, cairo_surface_reference(below),
                                  [](void* s) {
                                    cairo_surface_destroy(static_cast<cairo_surface_t*>(s));
                                  }) != CAIRO_STATUS_SUCCESS)
    cairo_surface_destroy(below);
  // The whole layer, not only the clip's shape: the layer replaces what is below it.
  cairo_save(m_cr);
  cairo_reset_clip(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(m_cr, below, 0, 0);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
  return 0;
}

long CRasterRenderer::EndGroup() {
  if (!m_cr) return 1;
  FlushGlyphs();
  if (m_refusedGroups > 0) {
    --m_refusedGroups;
    return 1;
  }
  if (m_groupDepth == 0) return 1;
  const bool blended = EndsBlendedGroup();
  --m_groupDepth;
  if (m_endedGroup) cairo_pattern_destroy(m_endedGroup);
  m_endedShape = ShapeOfEndingLayer();
  if (blended) {
    m_endedGroup = EndBlendedGroup();
    return 0;
  }
  // In device pixels, whatever the transform the group's drawing left behind.
  cairo_identity_matrix(m_cr);
  m_endedGroup = cairo_pop_group(m_cr);
  return 0;
}

// A layer that holds what lay below, painted under a soft mask: it replaces what is there
// in proportion to the mask and the alpha, so that what lay below is not laid over itself
// (where that is half opaque, it would come out darker).
bool CRasterRenderer::PaintBackdropLayerMasked() {
  cairo_surface_t* backdrop = BackdropLayer(m_endedGroup);
  if (!backdrop || !m_softMask || m_inMaskLayer) return false;
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  ClipToLayer(m_cr, backdrop);
  PushLayer(CAIRO_CONTENT_ALPHA);
  cairo_set_source_surface(m_cr, m_softMask, 0, 0);
  cairo_paint_with_alpha(m_cr, std::clamp(m_brush.alpha1, 0L, 255L) / 255.0);
  cairo_pattern_t* mask = cairo_pop_group(m_cr);
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source(m_cr, m_endedGroup);
  cairo_mask(m_cr, mask);
  cairo_pattern_destroy(mask);
  cairo_restore(m_cr);
  return true;
}

long CRasterRenderer::PaintGroup() {
  if (!m_cr || !m_endedGroup) return 1;
  FlushGlyphs();
  if (PaintBackdropLayerMasked()) {
    cairo_pattern_destroy(m_endedGroup);
    m_endedGroup = nullptr;
    m_endedShape.reset();
    return 0;
  }
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  // A layer that holds what lay below replaces it in proportion to the alpha, where it
  // lies; inside a mask layer (transparent) the mask does the same.
  cairo_surface_t* backdrop = masked ? nullptr : BackdropLayer(m_endedGroup);
  if (backdrop) ClipToLayer(m_cr, backdrop);
  cairo_set_operator(m_cr, backdrop ? CAIRO_OPERATOR_SOURCE : DrawOperator());
  cairo_set_source(m_cr, m_endedGroup);
  cairo_paint_with_alpha(m_cr, std::clamp(m_brush.alpha1, 0L, 255L) / 255.0);
  cairo_restore(m_cr);
  EndMasked(masked);
  cairo_pattern_destroy(m_endedGroup);
  m_endedGroup = nullptr;
  m_endedShape.reset();
  return 0;
}

// The ended layer painted at the brush alpha through the soft mask, with `op`.
void CRasterRenderer::PaintEndedLayer(cairo_operator_t op) {
  cairo_set_operator(m_cr, op);
  cairo_set_source(m_cr, m_endedGroup);
  const double alpha = std::clamp(m_brush.alpha1, 0L, 255L) / 255.0;
  if (!m_softMask) {
    cairo_paint_with_alpha(m_cr, alpha);
    return;
  }
  PushLayer(CAIRO_CONTENT_ALPHA);
  cairo_set_source_surface(m_cr, m_softMask, 0, 0);
  cairo_paint_with_alpha(m_cr, alpha);
  cairo_pattern_t* mask = cairo_pop_group(m_cr);
  cairo_set_source(m_cr, m_endedGroup);
  cairo_mask(m_cr, mask);
  cairo_pattern_destroy(mask);
}

cairo_pattern_t* CRasterRenderer::WholeShapeOfEndedLayer() {
  PushLayer(CAIRO_CONTENT_ALPHA);
  cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source(m_cr, m_endedGroup);
  cairo_paint(m_cr);
  if (m_endedShape) {
    cairo_set_operator(m_cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(m_cr, m_endedShape.get(), 0, 0);
    cairo_paint(m_cr);
  }
  cairo_pattern_t* shape = cairo_pop_group(m_cr);
  cairo_surface_t* surface = nullptr;
  if (cairo_pattern_get_surface(shape, &surface) == CAIRO_STATUS_SUCCESS &&
      (surface = Pixels(surface, CAIRO_FORMAT_A8))) {
    uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
      uint8_t* row = data + size_t(y) * size_t(stride);
      for (int x = 0; x < width; ++x) row[x] = row[x] ? 255 : 0;
    }
    cairo_surface_mark_dirty(surface);
  }
  return shape;
}

long CRasterRenderer::PaintGroupKnockingOut(bool wholeShape) {
  if (!m_cr || !m_endedGroup) return 1;
  FlushGlyphs();
  if (EndsBlendedGroup()) return PaintGroupKnockingOutOfRasters(wholeShape);
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  cairo_surface_t* below = BackdropSource(cairo_get_group_target(m_cr));
  cairo_pattern_t* shape = wholeShape ? WholeShapeOfEndedLayer() : cairo_pattern_reference(m_endedGroup);
  cairo_set_source_rgba(m_cr, 0, 0, 0, 1);
  cairo_set_operator(m_cr, CAIRO_OPERATOR_DEST_OUT);
  cairo_mask(m_cr, shape);
  if (below) {
    // Over what lay below the group, the layer is composed as over the page, and that is
    // put where the layer covers.
    PushLayer();
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(m_cr, below, 0, 0);
    cairo_paint(m_cr);
    PaintEndedLayer(DrawOperator());
    cairo_pattern_t* over = cairo_pop_group(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_ADD);
    cairo_set_source(m_cr, over);
    cairo_mask(m_cr, shape);
    cairo_pattern_destroy(over);
  } else {
    // What is left below holds nothing where the layer covers: adding it is laying it over.
    PaintEndedLayer(CAIRO_OPERATOR_ADD);
  }
  if (wholeShape) KeepShape(shape);
  cairo_restore(m_cr);
  cairo_pattern_destroy(shape);
  cairo_pattern_destroy(m_endedGroup);
  m_endedGroup = nullptr;
  m_endedShape.reset();
  return 0;
}

namespace {

// The image that holds a layer's colours.
cairo_surface_t* LayerImage(cairo_pattern_t* layer) {
  cairo_surface_t* surface = nullptr;
  if (cairo_pattern_get_surface(layer, &surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  return Pixels(surface, CAIRO_FORMAT_ARGB32);
}

// Premultiplied colours stay premultiplied: the grey is a sum of the channels.
void GreyPixels(cairo_surface_t* image) {
  uint8_t* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const int width = cairo_image_surface_get_width(image);
  for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
    for (int x = 0; x < width; ++x) {
      const uint32_t grey = Luminosity(row[x]);
      row[x] = (row[x] & 0xFF000000u) | grey << 16 | grey << 8 | grey;
    }
  }
  cairo_surface_mark_dirty(image);
}

}  // namespace

long CRasterRenderer::GreyEndedGroup() {
  if (!m_endedGroup) return 1;
  if (cairo_surface_t* image = LayerImage(m_endedGroup)) GreyPixels(image);
  return 0;
}

namespace {

const cairo_user_data_key_t kMaskBytesKey = {};

// Counts a mask's bytes while it lives (the count is shared: cairo could drop its last
// reference after the renderer is gone).
void TrackMaskBytes(cairo_surface_t* mask, const std::shared_ptr<uint64_t>& liveBytes) {
  const uint64_t bytes = uint64_t(cairo_image_surface_get_stride(mask)) *
                         uint64_t(cairo_image_surface_get_height(mask));
  struct Tracked {
    std::shared_ptr<uint64_t> live;
    uint64_t bytes;
  };
  auto* tracked = new Tracked{liveBytes, bytes};
  if (cairo_surface_set_user_data(mask, &kMaskBytesKey, tracked, [](void* data) {
        auto* t = static_cast<Tracked*>(data);
        *t->live -= t->bytes;
        delete t;
      }) != CAIRO_STATUS_SUCCESS) {
    delete tracked;
    return;
  }
  *liveBytes += bytes;
}

}  // namespace

long CRasterRenderer::UseGroupAsSoftMask(const SoftMaskInfo& info) {
  if (!m_cr || !m_endedGroup) return 1;
  FlushGlyphs();
  // Masks saved with the caller's states all live at once: beyond the bound a new one is
  // refused and the drawing keeps the mask it had.
  // A mask covers the group's own layer where it is 0 outside it, else the page.
  const MaskBounds bounds = SoftMaskBounds(m_endedGroup, m_targetWidth, m_targetHeight, info);
  const uint64_t bytes = uint64_t(bounds.width) * uint64_t(bounds.height);
  cairo_surface_t* mask = *m_liveMaskBytes + bytes <= kMaxLiveMaskBytes
                              ? SoftMaskSurface(m_endedGroup, bounds, info)
                              : nullptr;
  cairo_pattern_destroy(m_endedGroup);
  m_endedGroup = nullptr;
  m_endedShape.reset();
  if (!mask) return 1;
  TrackMaskBytes(mask, m_liveMaskBytes);
  if (m_softMask) cairo_surface_destroy(m_softMask);
  m_softMask = mask;
  return 0;
}

long CRasterRenderer::ClearSoftMask() {
  if (!m_softMask) return 0;
  FlushGlyphs();
  cairo_surface_destroy(m_softMask);
  m_softMask = nullptr;
  return 0;
}

long CRasterRenderer::SaveSoftMask() {
  m_savedMasks.push_back(m_softMask ? cairo_surface_reference(m_softMask) : nullptr);
  return 0;
}

long CRasterRenderer::RestoreSoftMask() {
  if (m_savedMasks.empty()) return 1;
  // Glyphs waiting under the mask that ends are drawn first; most restores keep the mask.
  if (m_savedMasks.back() != m_softMask) FlushGlyphs();
  if (m_softMask) cairo_surface_destroy(m_softMask);
  m_softMask = m_savedMasks.back();
  m_savedMasks.pop_back();
  return 0;
}

void CRasterRenderer::CloseGroups() {
  for (; m_groupDepth > 0 && m_cr; --m_groupDepth) {
    if (EndsBlendedGroup())
      DropBlendedGroup();
    else
      cairo_pattern_destroy(cairo_pop_group(m_cr));
  }
  m_groupDepth = 0;
  m_refusedGroups = 0;
  if (m_endedGroup) cairo_pattern_destroy(m_endedGroup);
  m_endedGroup = nullptr;
  m_endedShape.reset();
}

void CRasterRenderer::DropMasks() {
  if (m_softMask) cairo_surface_destroy(m_softMask);
  m_softMask = nullptr;
  for (cairo_surface_t* mask : m_savedMasks)
    if (mask) cairo_surface_destroy(mask);
  m_savedMasks.clear();
}

}  // namespace raster
}  // namespace NSPictor

// The whole shapes kept beside group layers inside a knockout group's object: a nested
// group's opacities scale its alpha, not its shape, and after a few of them the alpha of
// what it painted can round to 0 in eight bits while the shape still knocks out.
#include "RasterRenderer_p.h"

namespace NSPictor {
namespace raster {

namespace {

const cairo_user_data_key_t kKeptShapeKey = {};

// The A8 raster kept beside `layer` (made on first use, as large as the layer and lying
// where it does); null when the layer is no image.
cairo_surface_t* KeptShapeOf(cairo_surface_t* layer, bool make) {
  auto* kept = static_cast<cairo_surface_t*>(cairo_surface_get_user_data(layer, &kKeptShapeKey));
  if (kept || !make) return kept;
  cairo_surface_t* image = layer;
  if (cairo_surface_get_type(image) == CAIRO_SURFACE_TYPE_TEE)
    image = cairo_tee_surface_index(image, 0);
  if (!image || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  OwnedSurface shape(cairo_image_surface_create(CAIRO_FORMAT_A8,
                                                cairo_image_surface_get_width(image),
                                                cairo_image_surface_get_height(image)));
  if (cairo_surface_status(shape.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(layer, &dx, &dy);
  cairo_surface_set_device_offset(shape.get(), dx, dy);
  if (cairo_surface_set_user_data(layer, &kKeptShapeKey, shape.get(), [](void* s) {
        cairo_surface_destroy(static_cast<cairo_surface_t*>(s));
      }) != CAIRO_STATUS_SUCCESS)
    return nullptr;
  return shape.release();
}

}  // namespace

OwnedSurface CRasterRenderer::ShapeOfEndingLayer() {
  cairo_surface_t* kept = KeptShapeOf(cairo_get_group_target(m_cr), false);
  return OwnedSurface(kept ? cairo_surface_reference(kept) : nullptr);
}

void CRasterRenderer::KeepShape(cairo_pattern_t* shape) {
  if (m_groupDepth == 0 || !shape) return;
  cairo_surface_t* kept = KeptShapeOf(cairo_get_group_target(m_cr), true);
  if (!kept) return;
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  PushLayer(CAIRO_CONTENT_ALPHA);
  cairo_set_source(m_cr, shape);
  cairo_paint(m_cr);
  cairo_pattern_t* clipped = cairo_pop_group(m_cr);
  cairo_restore(m_cr);
  cairo_t* cr = cairo_create(kept);
  cairo_set_source(cr, clipped);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_pattern_destroy(clipped);
}

long CRasterRenderer::PaintGroupKeepingShape() {
  if (!m_cr || !m_endedGroup) return 1;
  FlushGlyphs();
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  cairo_pattern_t* shape = WholeShapeOfEndedLayer();
  cairo_restore(m_cr);
  PaintGroup();
  KeepShape(shape);
  cairo_pattern_destroy(shape);
  return 0;
}

}  // namespace raster
}  // namespace NSPictor

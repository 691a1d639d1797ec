// The raster renderer's long paths: kept in device pixels rather than in cairo, so that they
// can be filled in bands (cairo's fill of a path makes edges for all of it at once).
#include "OwnedSurface_p.h"
#include "RasterRenderer_p.h"

namespace NSPictor {
namespace raster {
namespace {

// cairo's current path in device pixels.
OwnedPath DevicePathOf(cairo_t* cr) {
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  cairo_identity_matrix(cr);
  OwnedPath path(cairo_copy_path(cr));
  cairo_set_matrix(cr, &matrix);
  return path;
}

}  // namespace

void CRasterRenderer::PathToDevice() {
  const OwnedPath path = DevicePathOf(m_cr);
  m_pathSegments = 0;
  if (path->status != CAIRO_STATUS_SUCCESS) return;  // stays in cairo; tried again later
  m_devicePath.Clear();
  m_devicePath.Append(*path, false);
  cairo_new_path(m_cr);
  m_pathInDevice = true;
}

void CRasterRenderer::PathToCairo() {
  if (!m_pathInDevice) return;
  cairo_matrix_t matrix;
  cairo_get_matrix(m_cr, &matrix);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  m_devicePath.AppendTo(m_cr);
  cairo_set_matrix(m_cr, &matrix);
  m_devicePath.Clear();
  m_pathInDevice = false;
}

void CRasterRenderer::DropPath() {
  cairo_new_path(m_cr);
  m_devicePath.Clear();
  m_pathInDevice = false;
  m_pathSegments = 0;
}

void CRasterRenderer::InCairo(bool continues, const std::function<void()>& add) {
  if (!m_pathInDevice) return add();
  if (continues && m_devicePath.HasCurrentPoint()) {
    const DevicePoint at = m_devicePath.CurrentPoint();
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cr, &matrix);
    cairo_identity_matrix(m_cr);
    cairo_move_to(m_cr, at.x, at.y);
    cairo_set_matrix(m_cr, &matrix);
  }
  add();
  const OwnedPath path = DevicePathOf(m_cr);
  cairo_new_path(m_cr);
  if (path->status == CAIRO_STATUS_SUCCESS) m_devicePath.Append(*path, continues);
}

}  // namespace raster
}  // namespace NSPictor

// The raster renderer's tiles: a pattern cell drawn once on a raster and repeated.
#include "RasterRenderer_p.h"

namespace NSPictor {
namespace raster {

long CRasterRenderer::BeginTile(const TileInfo& info) {
  if (!m_cr || m_tile.cr || info.x1 <= info.x0 || info.y1 <= info.y0 ||
      uint64_t(int64_t(info.x1) - info.x0) * uint64_t(int64_t(info.y1) - info.y0) > kMaxTileCopies)
    return 1;
  const cairo_matrix_t page = PageMatrix();
  const double steps[4] = {info.stepX[0] * page.xx, info.stepX[1] * page.yy,
                           info.stepY[0] * page.xx, info.stepY[1] * page.yy};
  // The first copy's origin, and how far the cell is moved (under a pixel) to be drawn at
  // the place of the pattern's origin within a pixel, as every copy shows it.
  const double ox = info.origin[0] * page.xx + page.x0, oy = info.origin[1] * page.yy + page.y0;
  const double ex = ox + info.x0 * steps[0] + info.y0 * steps[2];
  const double ey = oy + info.x0 * steps[1] + info.y0 * steps[3];
  const double dx = (ox - PixelOf(ox)) - (ex - PixelOf(ex));
  const double dy = (oy - PixelOf(oy)) - (ey - PixelOf(ey));
  const double left = std::floor(info.box[0] * page.xx + page.x0 + dx),
               right = std::ceil(info.box[2] * page.xx + page.x0 + dx);
  const double top = std::floor(info.box[1] * page.yy + page.y0 + dy),
               bottom = std::ceil(info.box[3] * page.yy + page.y0 + dy);
  if (!Finite({left, right, top, bottom, steps[0], steps[1], steps[2], steps[3], ex, ey})) return 1;
  const double w = std::max(1.0, right - left), h = std::max(1.0, bottom - top);
  // The cell is drawn onto the tile as onto a frame.
  if (w > kMaxFrameSide || h > kMaxFrameSide || w * h > double(kMaxTilePixels)) return 1;
  cairo_t* cr = NewTileContext(int(w), int(h));
  if (!cr) return 1;
  FlushGlyphs();
  cairo_matrix_t pageToTile;
  cairo_matrix_init_translate(&pageToTile, dx - left, dy - top);
  m_tile = OpenTile{m_cr,          pageToTile,      m_softMask,   m_savedMasks.size(),
                    m_groupDepth,  m_refusedGroups, m_endedGroup, m_targetWidth,
                    m_targetHeight};
  m_openTile = DeviceTile{nullptr, int(left), int(top), steps[0], steps[1], steps[2], steps[3],
                          info.x0, info.y0,   info.x1,  info.y1,  ex,       ey};
  SettlePath();
  m_cr = cr;
  m_softMask = nullptr;
  m_groupDepth = m_refusedGroups = 0;
  m_endedGroup = nullptr;
  m_targetWidth = int(w);
  m_targetHeight = int(h);
  return 0;
}

long CRasterRenderer::EndTile() {
  if (!m_tile.cr) return 1;
  FlushGlyphs();
  CloseGroups();
  if (m_softMask) cairo_surface_destroy(m_softMask);
  while (m_savedMasks.size() > m_tile.savedMasks) {
    if (m_savedMasks.back()) cairo_surface_destroy(m_savedMasks.back());
    m_savedMasks.pop_back();
  }
  if (m_finishedTile.surface) cairo_surface_destroy(m_finishedTile.surface);
  m_finishedTile = m_openTile;
  m_finishedTile.surface = cairo_surface_reference(cairo_get_target(m_cr));
  m_openTile = DeviceTile();
  SettlePath();
  cairo_destroy(m_cr);
  m_cr = m_tile.cr;
  m_softMask = m_tile.softMask;
  m_groupDepth = m_tile.groupDepth;
  m_refusedGroups = m_tile.refusedGroups;
  m_endedGroup = m_tile.endedGroup;
  m_targetWidth = m_tile.width;
  m_targetHeight = m_tile.height;
  m_tile = OpenTile();
  return 0;
}

// The copies go onto bands of the area both the path and the clip cover, each band then
// filled through the path; outside a band its raster is transparent and leaves the page.
void CRasterRenderer::FillWithTile() {
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  double fx0, fy0, fx1, fy1, cx0, cy0, cx1, cy1;
  cairo_fill_extents(m_cr, &fx0, &fy0, &fx1, &fy1);
  cairo_clip_extents(m_cr, &cx0, &cy0, &cx1, &cy1);
  const double x0 = std::max({0.0, std::floor(fx0), std::floor(cx0)});
  const double y0 = std::max({0.0, std::floor(fy0), std::floor(cy0)});
  const double x1 = std::min({double(m_targetWidth), std::ceil(fx1), std::ceil(cx1)});
  const double y1 = std::min({double(m_targetHeight), std::ceil(fy1), std::ceil(cy1)});
  if (x1 > x0 && y1 > y0) {
    const int width = int(x1 - x0);
    const int rows = int(std::max<uint64_t>(1, kMaxTileBandPixels / uint64_t(width)));
    for (int top = int(y0); top < int(y1); top += rows) {
      const int height = std::min(rows, int(y1) - top);
      OwnedSurface band(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
      if (cairo_surface_status(band.get()) != CAIRO_STATUS_SUCCESS) break;
      PaintTileCopies(m_finishedTile, band.get(), int(x0), top);
      cairo_set_source_surface(m_cr, band.get(), x0, top);
      cairo_fill_preserve(m_cr);
    }
  }
  cairo_restore(m_cr);
}

}  // namespace raster
}  // namespace NSPictor

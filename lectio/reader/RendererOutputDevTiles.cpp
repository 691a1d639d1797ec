// The renderer device's tiling patterns: on pictor's raster renderer a pattern's cell is
// drawn once per fill, at the page's resolution, onto a tile that the fill repeats. Cells
// a tile cannot hold well (under a pixel or beyond the tile bound), fills too small to
// gain from a tile, and fills the tile would draw differently go cell by cell through the
// interpreter, as they do on every other renderer.
#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

#include "content/GfxInterpreter.h"
#include "content/GfxState.h"
#include "content/MatrixConcat.h"
#include "pictor/IRenderer.h"
#include "pictor/PictorRenderer.h"
#include "reader/RendererOutputDev.h"
#include "reader/RendererUnits.h"

namespace Lectio {
namespace {

// The cell matrix of the cell moved by (tx, ty) in pattern space.
struct CellMatrix {
  double m[6];
};
CellMatrix MovedCell(const double* m1, double tx, double ty) {
  return {{m1[0], m1[1], m1[2], m1[3], tx * m1[0] + ty * m1[2] + m1[4],
           tx * m1[1] + ty * m1[3] + m1[5]}};
}

}  // namespace

// A tile for a fill: the page's view of the first cell and its neighbours' offsets.
struct TilePlan {
  NSPictor::TileInfo info;
};

// The first cell's box on the page, the pattern's origin and the steps from one cell to
// the next, in millimetres. False when the fill is better drawn cell by cell: a step under
// a pixel (the copies would stand on each other), a cell beyond the tile bound, or a few
// cells much larger than the area.
bool RendererOutputDev::PlanTile(GfxState* state, const double* m1, const double* bbox, int x0,
                                 int y0, int x1, int y1, double xStep, double yStep,
                                 TilePlan* plan) const {
  const double cells = double(x1 - x0) * double(y1 - y0);
  if (cells < 2 || cells > double(NSPictor::IPictorRenderer::kMaxTileCopies)) return false;
  // Pattern space to page millimetres: m1, the CTM, then the page's flip.
  const double k = 25.4 / 72, pageHeight = state->getPageHeight();
  const double flip[6] = {k, 0, 0, -k, 0, pageHeight * k};
  double toDevice[6], toPage[6];
  concatMatrices(m1, state->getCTM(), toDevice);
  concatMatrices(toDevice, flip, toPage);
  NSPictor::TileInfo& info = plan->info;
  info.stepX[0] = toPage[0] * xStep, info.stepX[1] = toPage[1] * xStep;
  info.stepY[0] = toPage[2] * yStep, info.stepY[1] = toPage[3] * yStep;
  info.origin[0] = toPage[4], info.origin[1] = toPage[5];
  const double perMm = raster_->GetPixelsPerMillimetre();
  if (!(std::hypot(info.stepX[0], info.stepX[1]) * perMm >= 1 &&
        std::hypot(info.stepY[0], info.stepY[1]) * perMm >= 1))
    return false;
  const double cellX = x0 * xStep, cellY = y0 * yStep;
  info.box[0] = info.box[1] = HUGE_VAL;
  info.box[2] = info.box[3] = -HUGE_VAL;
  for (int corner = 0; corner < 4; ++corner) {
    const double x = bbox[corner & 1 ? 2 : 0] + cellX, y = bbox[corner & 2 ? 3 : 1] + cellY;
    const double px = toPage[0] * x + toPage[2] * y + toPage[4];
    const double py = toPage[1] * x + toPage[3] * y + toPage[5];
    info.box[0] = std::min(info.box[0], px), info.box[2] = std::max(info.box[2], px);
    info.box[1] = std::min(info.box[1], py), info.box[3] = std::max(info.box[3], py);
  }
  const double tilePixels =
      (info.box[2] - info.box[0]) * (info.box[3] - info.box[1]) * perMm * perMm;
  const double areaPixels = (state->getClipXMax() - state->getClipXMin()) *
                            (state->getClipYMax() - state->getClipYMin()) * (k * perMm) *
                            (k * perMm);
  if (!(tilePixels <= double(NSPictor::IPictorRenderer::kMaxTilePixels)) ||
      (tilePixels > 2 * areaPixels + 4096 && cells < 16))
    return false;
  info.x0 = x0, info.y0 = y0, info.x1 = x1, info.y1 = y1;
  return true;
}

void RendererOutputDev::tilingPatternFill(GfxState* state, GfxInterpreter* gfx, PdfObject* content,
                                          int, int, PdfDict* resources, const double* m1,
                                          const double* bbox, int x0, int y0, int x1, int y1,
                                          double xStep, double yStep) {
  // Text-only mode leaves the cells out.
  if (textOnly_) return;
  if (!FillWithTile(state, gfx, content, resources, m1, bbox, x0, y0, x1, y1, xStep, yStep))
    gfx->runTilingCells(content, resources, m1, bbox, x0, y0, x1, y1, xStep, yStep);
}

bool RendererOutputDev::FillWithTile(GfxState* state, GfxInterpreter* gfx, PdfObject* content,
                                     PdfDict* resources, const double* m1, const double* bbox,
                                     int x0, int y0, int x1, int y1, double xStep, double yStep) {
  // A tile is one picture painted once: blending, the fills a soft-mask group holds back
  // and an image mask's fill are left to the cells themselves.
  if (!raster_ || inTile_ || Skip() || imageMaskSoftMask_ ||
      (!softMaskGroupStack_.empty() && softMaskGroupEnded_) ||
      state->getBlendMode() != gfxBlendNormal)
    return false;
  TilePlan plan;
  if (!PlanTile(state, m1, bbox, x0, y0, x1, y1, xStep, yStep, &plan) ||
      raster_->BeginTile(plan.info) != 0)
    return false;

  // The cells draw with clips of their own; the page's wait.
  inTile_ = true;
  std::deque<ClipLevel> pageClips;
  pageClips.swap(clipStack_);
  clipChanged_ = true;
  gfx->runTilingCellAlone(content, resources, MovedCell(m1, x0 * xStep, y0 * yStep).m, bbox);
  clipStack_.swap(pageClips);
  clipChanged_ = true;
  inTile_ = false;
  raster_->EndTile();

  ApplyClip(state);
  long brush = c_BrushTypeSolid;
  renderer_->get_BrushType(&brush);
  renderer_->put_BrushType(NSPictor::c_BrushTypeTile);
  FillShadingArea(state);
  DrawRendererPath(c_nWindingFillMode);
  renderer_->EndCommand(c_nPathType);
  renderer_->put_BrushType(brush);
  return true;
}

}  // namespace Lectio

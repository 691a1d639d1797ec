// The renderer device's knockout groups on the raster renderer: each object drawn in one
// takes away what the group drew before it where it paints. The work is bounded by the
// objects' own areas: a path's, a picture's or a text-showing operator's layer is no larger
// than its bounds, a nested group's than the clip inside it.
#include <algorithm>
#include <cmath>

#include "content/GfxPath.h"
#include "content/GfxState.h"
#include "content/MatrixInvertible.h"
#include "content/font/GfxFont.h"
#include "core/ErrorReport.h"
#include "pictor/IRenderer.h"
#include "pictor/PictorRenderer.h"
#include "reader/RendererOutputDev.h"
#include "reader/RendererUnits.h"

namespace Lectio {
namespace {

using DeviceBox = RendererOutputDev::DeviceBox;

// Grows the box to hold (x, y) under the matrix.
void AddPoint(const double* m, double x, double y, DeviceBox* box, bool* first) {
  const double dx = m[0] * x + m[2] * y + m[4], dy = m[1] * x + m[3] * y + m[5];
  if (*first) {
    *box = {dx, dy, dx, dy};
    *first = false;
    return;
  }
  box->x0 = std::min(box->x0, dx);
  box->y0 = std::min(box->y0, dy);
  box->x1 = std::max(box->x1, dx);
  box->y1 = std::max(box->y1, dy);
}

bool Finite(const DeviceBox& box) {
  return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) &&
         std::isfinite(box.y1);
}

// How far a stroke reaches from its path, in user space: half the width, times the
// longest miter the joins allow (at least the corner of a square cap).
double StrokeReach(GfxState* state) {
  const double* m = state->getCTM();
  const double det = std::fabs(m[0] * m[3] - m[1] * m[2]);
  const double width = state->getLineWidth();
  const double thinnest = det > 0 ? 1 / std::sqrt(det) : 0;
  const double half = std::max(std::isfinite(width) ? width : 0.0, thinnest) / 2;
  const double miter = state->getLineJoin() == 0 ? std::max(1.0, state->getMiterLimit()) : 1.0;
  return half * std::max(miter, std::sqrt(2.0));
}

}  // namespace

bool RendererOutputDev::PathBox(GfxState* state, long flags, DeviceBox* box) const {
  const GfxPath* path = state->getPath();
  if (!path) return false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    const GfxSubpath* sub = path->getSubpath(i);
    for (int j = 0; j < sub->getNumPoints(); ++j) {
      const double x = sub->getX(j), y = sub->getY(j);
      x0 = any ? std::min(x0, x) : x, x1 = any ? std::max(x1, x) : x;
      y0 = any ? std::min(y0, y) : y, y1 = any ? std::max(y1, y) : y;
      any = true;
    }
  }
  if (!any) return false;
  if (flags & c_nStroke) {
    const double reach = StrokeReach(state);
    x0 -= reach, y0 -= reach, x1 += reach, y1 += reach;
  }
  const double* m = state->getCTM();
  bool first = true;
  for (const double x : {x0, x1})
    for (const double y : {y0, y1}) AddPoint(m, x, y, box, &first);
  const double margin = 2 * 72 / 25.4 / raster_->GetPixelsPerMillimetre();
  box->x0 -= margin, box->y0 -= margin, box->x1 += margin, box->y1 += margin;
  return Finite(*box);
}

bool RendererOutputDev::TextBox(GfxState* state, const std::vector<HeldGlyph>& glyphs,
                                DeviceBox* box) const {
  const GfxFont* font = state->getFont();
  if (glyphs.empty() || !font) return false;
  // The glyph's ink in text space (ems): its font box, absent for fonts not embedded, with
  // the em square, grown by a quarter em for accents and the like past both.
  const double* fb = font->fontBox;
  const double left = std::min(fb[0], 0.0) - 0.25, bottom = std::min(fb[1], 0.0) - 0.25;
  const double right = std::max(fb[2], 1.0) + 0.25, top = std::max(fb[3], 1.0) + 0.25;
  const double* tm = state->getTextMat();
  const double size = state->getFontSize(), h = state->getHorizScaling();
  const double t[4] = {tm[0] * size * h, tm[1] * size * h, tm[2] * size, tm[3] * size};
  static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  DeviceBox user;
  bool first = true;
  for (const HeldGlyph& g : glyphs) {
    const double ox = g.x - g.originX, oy = g.y - g.originY;
    for (const double u : {left, right})
      for (const double v : {bottom, top})
        AddPoint(kIdentity, ox + u * t[0] + v * t[2], oy + u * t[1] + v * t[3], &user, &first);
  }
  const int render = state->getRender();
  if (render == 1 || render == 2 || render == 5 || render == 6) {
    const double reach = StrokeReach(state);
    user.x0 -= reach, user.y0 -= reach, user.x1 += reach, user.y1 += reach;
  }
  const double* m = state->getCTM();
  first = true;
  for (const double x : {user.x0, user.x1})
    for (const double y : {user.y0, user.y1}) AddPoint(m, x, y, box, &first);
  const double margin = 2 * 72 / 25.4 / raster_->GetPixelsPerMillimetre();
  box->x0 -= margin, box->y0 -= margin, box->x1 += margin, box->y1 += margin;
  return Finite(*box);
}

bool RendererOutputDev::KnocksOutObjects() const {
  return !Skip() && InKnockoutGroup() && !rasterGroups_.back().blended;
}

void RendererOutputDev::DrawHeldText(GfxState* state) {
  holdingText_ = false;
  std::vector<HeldGlyph> glyphs;
  glyphs.swap(heldGlyphs_);
  DeviceBox box;
  const int render = state->getRender();
  const bool open = TextBox(state, glyphs, &box) && BeginKnockoutObject(state, &box);
  renderer_->BeginCommand(c_nTextType);
  for (const HeldGlyph& g : glyphs)
    drawChar(state, g.x, g.y, g.dx, g.dy, g.originX, g.originY, g.code, 1, nullptr, 0);
  if (render >= 4) updateFont(state);
  renderer_->EndCommand(c_nTextType);
  if (open) EndKnockoutObject(render == 1 || render == 5);
}

const RendererOutputDev::DeviceBox* RendererOutputDev::PictureBox(GfxState* state,
                                                                  DeviceBox* box) const {
  if (!InKnockoutGroup()) return nullptr;
  const double* m = state->getCTM();
  bool first = true;
  for (const double x : {0.0, 1.0})
    for (const double y : {0.0, 1.0}) AddPoint(m, x, y, box, &first);
  const double margin = 2 * 72 / 25.4 / raster_->GetPixelsPerMillimetre();
  box->x0 -= margin, box->y0 -= margin, box->x1 += margin, box->y1 += margin;
  return Finite(*box) ? box : nullptr;
}

double RendererOutputDev::KnockoutPixels(GfxState* state, const DeviceBox* box) const {
  DeviceBox area = {state->getClipXMin(), state->getClipYMin(), state->getClipXMax(),
                    state->getClipYMax()};
  if (box) area = *box;
  const double x0 = std::max(area.x0, 0.0), y0 = std::max(area.y0, 0.0);
  const double x1 = std::min(area.x1, state->getPageWidth());
  const double y1 = std::min(area.y1, state->getPageHeight());
  const double perPoint = raster_->GetPixelsPerMillimetre() * 25.4 / 72;
  const double pixels = std::max(0.0, x1 - x0) * std::max(0.0, y1 - y0) * perPoint * perPoint;
  return std::max(std::isfinite(pixels) ? pixels : kMaxKnockoutPixels, kMinKnockoutPixels);
}

void RendererOutputDev::ClipToDeviceBox(GfxState* state, const DeviceBox& box) {
  GfxPath path;
  path.moveTo(box.x0, box.y0);
  path.lineTo(box.x1, box.y0);
  path.lineTo(box.x1, box.y1);
  path.lineTo(box.x0, box.y1);
  path.close();
  static const double kIdentity[6] = {1, 0, 0, 1, 0, 0};
  renderer_->BeginCommand(c_nClipType);
  renderer_->put_ClipMode(c_nClipRegionWholePixels);
  SendPath(state, &path, state->getPageHeight(), kIdentity);
  renderer_->EndCommand(c_nPathType);
  renderer_->EndCommand(c_nClipType);
  renderer_->PathCommandEnd();
}

bool RendererOutputDev::InKnockoutGroup() const {
  return raster_ && !rasterGroups_.empty() && rasterGroups_.back().knockout &&
         !rasterGroups_.back().objectOpen;
}

bool RendererOutputDev::TakeKnockout(GfxState* state, const DeviceBox* box) {
  if (!InKnockoutGroup()) return false;
  if (rasterGroups_.back().fresh) {
    rasterGroups_.back().fresh = false;
    return false;
  }
  const double pixels = KnockoutPixels(state, box);
  const double perPoint = raster_->GetPixelsPerMillimetre() * 25.4 / 72;
  if (knockoutPixels_ + pixels <= kMaxKnockoutPixels * perPoint * perPoint) {
    knockoutPixels_ += pixels;
    return true;
  }
  if (!knockoutsExhausted_) {
    knockoutsExhausted_ = true;
    static const char kWhy[] =
        "Too many knockouts on one page - later objects drawn over what lies below them";
    reportError(errSyntaxError, -1, kWhy);
    pageCutShort(kWhy);
  }
  return false;
}

// The group's layer so far is composed into a fresh one through a soft mask of one minus
// the path's shape; the path is then painted onto that.
void RendererOutputDev::KnockOut(GfxState* state, long flags) {
  const double* m = state->getCTM();
  if (!invertibleMatrix(m)) return;
  ApplyClip(state);
  raster_->SaveSoftMask();
  ClipToPageArea(state);
  if (raster_->BeginGroup() == 0) {
    raster_->ClearSoftMask();
    raster_->put_BlendMode(NSPictor::kBlendNormal);
    renderer_->put_BrushColor1(0xFFFFFF);
    renderer_->put_BrushAlpha1(255);
    renderer_->put_PenColor(0xFFFFFF);
    renderer_->put_PenAlpha(255);
    SendPath(state, state->getPath(), state->getPageHeight(), m);
    DrawRendererPath(flags);
    renderer_->EndCommand(c_nPathType);
    raster_->EndGroup();
    NSPictor::SoftMaskInfo inverse;
    inverse.luminosity = false;
    for (int i = 0; i < 256; ++i) inverse.transfer[i] = uint8_t(255 - i);
    raster_->UseGroupAsSoftMask(inverse);
    raster_->EndGroup();
    // The fresh layer takes the clip the group began with, not the fill's.
    SendClipLevels(state, rasterGroups_.back().clipLevels);
    clipChanged_ = true;
    ClipToPageArea(state);
    // In a non-isolated group the fill's place starts again from what lies below the group.
    const RasterGroup& group = rasterGroups_.back();
    group.overBackdrop ? raster_->BeginBackdropGroup(group.blended) : raster_->BeginGroup();
    raster_->PaintGroup();
  }
  raster_->RestoreSoftMask();
  updateFillColor(state);
  updateFillOpacity(state);
  updateStrokeColor(state);
  updateStrokeOpacity(state);
  updateBlendMode(state);
}

// A knockout group over what lies below it and painted with a blend mode keeps drawing such
// objects over what the group drew before them.
bool RendererOutputDev::BeginKnockoutObject(GfxState* state, const DeviceBox* box) {
  if (Skip() || !InKnockoutGroup() || rasterGroups_.back().blended || !TakeKnockout(state, box))
    return false;
  ApplyClip(state);
  box ? ClipToDeviceBox(state, *box) : ClipToPageArea(state);
  knockoutBoxed_ = box != nullptr;
  raster_->SaveSoftMask();
  raster_->ClearSoftMask();
  if (raster_->BeginGroup() != 0) {
    raster_->RestoreSoftMask();
    if (knockoutBoxed_) clipChanged_ = true;
    return false;
  }
  rasterGroups_.back().objectOpen = true;
  HoldPaint(state, true, &knockoutPaint_);
  return true;
}

void RendererOutputDev::EndKnockoutObject(bool strokeAlpha) {
  for (auto group = rasterGroups_.rbegin(); group != rasterGroups_.rend(); ++group)
    if (group->objectOpen) {
      group->objectOpen = false;
      break;
    }
  raster_->EndGroup();
  raster_->RestoreSoftMask();
  ReleasePaint(knockoutPaint_);
  const HeldPaint& held = knockoutPaint_;
  renderer_->put_BrushAlpha1(AlphaOf(strokeAlpha ? held.stroke : held.fill));
  raster_->PaintGroupKnockingOut(false);
  updateFillOpacity(held.state);
  // The box's clip goes with the object: the next drawing sends the clip again.
  if (knockoutBoxed_) clipChanged_ = true;
  knockoutBoxed_ = false;
}

}  // namespace Lectio

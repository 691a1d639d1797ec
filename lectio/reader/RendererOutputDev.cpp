// The renderer device's state updates, transform, paths, painting, clips and groups.
#include "reader/RendererOutputDev.h"
#include "reader/RendererUnits.h"
#include "reader/StrokeOutline.h"

#include <algorithm>
#include <cmath>

#include "content/GfxPath.h"
#include "content/GfxState.h"
#include "content/colour/GfxColorSpace.h"
#include "content/function/Function.h"
#include "core/ErrorReport.h"
#include "pictor/IRenderer.h"
#include "pictor/PictorRenderer.h"

namespace Lectio {
namespace {

long ColourOf(const RGBValue& rgb) {
  return long(ColourByte(rgb.r)) | long(ColourByte(rgb.g)) << 8 | long(ColourByte(rgb.b)) << 16;
}

// The state's stroke, as StrokeOutline takes it.
StrokeStyle StrokeStyleOf(GfxState* state) {
  StrokeStyle style;
  style.width = state->getLineWidth();
  // A zero width strokes the thinnest line: about one device pixel.
  const double* ctm = state->getCTM();
  const double det = std::fabs(ctm[0] * ctm[3] - ctm[1] * ctm[2]);
  style.thinnest = det > 0 ? 1 / std::sqrt(det) : 1;
  style.join = state->getLineJoin();
  style.cap = state->getLineCap();
  style.miterLimit = state->getMiterLimit();
  style.dash = state->getLineDash();
  style.dashPhase = state->getLineDashPhase();
  return style;
}

}  // namespace

void ClipLevel::AddPath(const GfxPath* path, const double* ctm, bool eo) {
  if (!path) return;
  paths.push_back(path->copy());
  evenOdd.push_back(eo);
  matrices.emplace_back(ctm, ctm + 6);
}

RendererOutputDev::RendererOutputDev(IRenderer* renderer, NSFonts::IFontManager* fontManager,
                                     CPdfFontList* fontList)
    : renderer_(renderer), fontManager_(fontManager), fontList_(fontList) {
  if (!renderer_) return;
  raster_ = dynamic_cast<NSPictor::IPictorRenderer*>(renderer_);
  renderer_->put_PenColor(0);
  renderer_->put_PenAlpha(255);
  renderer_->put_PenSize(1.0);
  renderer_->put_FontName(L"Arial");
  renderer_->put_FontStyle(0);
  renderer_->put_FontSize(10.0);
  renderer_->get_Type(&rendererType_);
}

RendererOutputDev::~RendererOutputDev() = default;

void RendererOutputDev::DrawRendererPath(long flags) {
  if (rendererError_) return;
  try {
    renderer_->DrawPath(flags);
  } catch (...) {
    rendererError_ = std::current_exception();
  }
}

void RendererOutputDev::startPage(int, GfxState*) {
  renderer_->BeginCommand(c_nPageType);
  for (double& v : lastTransform_) v = 0;
  lastTransform_[0] = lastTransform_[3] = 1;
  inTransparencyGroup_ = groupIsolated_ = drawingSuppressed_ = softMaskGroupEnded_ = false;
  imageMaskSoftMask_ = false;
  if (rendererType_ == 6)
    textOnly_ = renderer_->CommandLong(4096, 0) == 0;
  else
    textOnly_ = rendererType_ == 18;
}

void RendererOutputDev::endPage() {
  renderer_->EndCommand(c_nPageType);
}

void RendererOutputDev::saveState(GfxState* state) {
  if (raster_) raster_->SaveSoftMask();
  clipStack_.emplace_back();  // the clip in force stays as it is
  clipStack_.back().saved = state;
  if (!type3Glyphs_.empty()) type3Glyphs_.back().saved.push_back(type3Glyphs_.back().concat.size());
  updateAll(state);
}

// The interpreter reports a restore also when nothing was saved (a lone Q, or one inside a
// form or glyph past the state it began with): the state now current is then not the one
// the newest level saved, and the clip and soft mask stay.
void RendererOutputDev::restoreState(GfxState* state) {
  if (clipStack_.empty() || clipStack_.back().saved != state) {
    updateAll(state);
    return;
  }
  if (raster_) raster_->RestoreSoftMask();
  if (clipStack_.size() <= imageMaskSoftMaskLevel_) imageMaskSoftMask_ = false;
  const ClipLevel& dropped = clipStack_.back();
  // The renderer cannot widen its clip: dropping one means re-sending the rest, which
  // waits for the next drawing, so a run of restores re-sends once.
  if (!dropped.paths.empty() || !dropped.textClip.empty()) clipChanged_ = true;
  clipStack_.pop_back();
  if (!type3Glyphs_.empty() && !type3Glyphs_.back().saved.empty()) {
    Type3Glyph& glyph = type3Glyphs_.back();
    glyph.concat.resize(glyph.saved.back());
    glyph.saved.pop_back();
  }
  updateAll(state);
}

void RendererOutputDev::updateAll(GfxState* state) {
  updateLineDash(state);
  updateLineJoin(state);
  updateLineCap(state);
  updateMiterLimit(state);
  updateLineWidth(state);
  updateFillColor(state);
  updateStrokeColor(state);
  updateBlendMode(state);
  updateFillOpacity(state);
  updateStrokeOpacity(state);
  updateFont(state);
}

void RendererOutputDev::updateLineDash(GfxState* state) {
  SendLineDash(state, 1);
}

void RendererOutputDev::SendLineDash(GfxState* state, double scale) {
  const std::vector<double>& dash = state->getLineDash();
  if (dash.empty()) {
    renderer_->put_PenDashStyle(0);
    renderer_->put_PenDashOffset(0);
    return;
  }
  // An odd pattern is repeated once, so that each entry is for good an "on" or an "off";
  // "on" dashes of length 0 (dots or squares under round and projecting caps) are
  // lengthened a hair, since cairo leaves them out where they do not start a segment.
  std::vector<double> mm;
  mm.reserve(dash.size() * 2);
  for (int pass = 0; pass < (dash.size() % 2 ? 2 : 1); ++pass)
    for (double d : dash) mm.push_back(ToMm(d) * scale);
  for (size_t i = 0; i < mm.size(); i += 2)
    if (mm[i] == 0) mm[i] = 1e-4;
  renderer_->PenDashPattern(mm.data(), long(mm.size()));
  renderer_->put_PenDashStyle(c_DashStyleCustom);
  renderer_->put_PenDashOffset(ToMm(state->getLineDashPhase()) * scale);
}

void RendererOutputDev::updateLineJoin(GfxState* state) {
  const int join = state->getLineJoin();
  renderer_->put_PenLineJoin(static_cast<unsigned char>(join == 1 ? 2 : join == 2 ? 1 : join));
}

void RendererOutputDev::updateLineCap(GfxState* state) {
  const int cap = state->getLineCap();
  const auto value = static_cast<unsigned char>(cap == 1 ? 2 : cap == 2 ? 1 : cap);
  renderer_->put_PenLineStartCap(value);
  renderer_->put_PenLineEndCap(value);
}

// The raster renderer takes the miter limit; for other renderers it is not sent.
void RendererOutputDev::updateMiterLimit(GfxState* state) {
  if (raster_) raster_->put_PenMiterLimit(state->getMiterLimit());
}

void RendererOutputDev::updateLineWidth(GfxState* state) {
  renderer_->put_PenSize(ToMm(state->getLineWidth()));
}

void RendererOutputDev::updateFillColor(GfxState* state) {
  RGBValue rgb{0, 0, 0};
  if (GfxColorSpace* space = state->getFillColorSpace())
    space->getRGB(*state->getFillColor(), &rgb);
  const long colour = ColourOf(rgb);
  renderer_->put_BrushColor1(colour);
  renderer_->put_BrushColor2(colour);
}

void RendererOutputDev::updateStrokeColor(GfxState* state) {
  RGBValue rgb{0, 0, 0};
  if (GfxColorSpace* space = state->getStrokeColorSpace())
    space->getRGB(*state->getStrokeColor(), &rgb);
  renderer_->put_PenColor(ColourOf(rgb));
}

void RendererOutputDev::PenFromFill(GfxState* state) {
  RGBValue rgb{0, 0, 0};
  state->getFillColorSpace()->getRGB(*state->getFillColor(), &rgb);
  renderer_->put_PenColor(ColourOf(rgb));
  renderer_->put_PenAlpha(AlphaOf(state->getFillOpacity()));
}

void RendererOutputDev::updateBlendMode(GfxState* state) {
  if (raster_) raster_->put_BlendMode(long(state->getBlendMode()));
}

void RendererOutputDev::updateFillOpacity(GfxState* state) {
  const long alpha = AlphaOf(state->getFillOpacity());
  renderer_->put_BrushAlpha1(alpha);
  renderer_->put_BrushAlpha2(alpha);
}

void RendererOutputDev::updateStrokeOpacity(GfxState* state) {
  renderer_->put_PenAlpha(AlphaOf(state->getStrokeOpacity()));
}

void RendererOutputDev::ApplyTransform(const double* m, double* shiftX, double* shiftY,
                                       bool force) {
  if (!force && m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1) {
    if (m[4] != 0 || m[5] != 0) {
      *shiftX = m[4];
      *shiftY = m[5];
    }
    renderer_->ResetTransform();
    for (double& v : lastTransform_) v = 0;
    lastTransform_[0] = lastTransform_[3] = 1;
    return;
  }
  if (!force && std::equal(m, m + 6, lastTransform_)) return;
  renderer_->SetTransform(m[0], m[1], m[2], m[3], ToMm(m[4]), ToMm(m[5]));
  std::copy(m, m + 6, lastTransform_);
}

void RendererOutputDev::SendPath(GfxState*, const GfxPath* path, double pageHeight,
                                 const double* ctm, bool keepTransform) {
  if (Skip() || !path) return;
  const double m[6] = {ctm[0], -ctm[1], ctm[2], -ctm[3], ctm[4], pageHeight - ctm[5]};
  double sx = 0, sy = 0;
  ApplyTransform(m, &sx, &sy, keepTransform);
  renderer_->BeginCommand(c_nPathType);
  renderer_->PathCommandEnd();
  AppendPath(path, sx, sy);
}

void RendererOutputDev::AppendPath(const GfxPath* path, double sx, double sy) {
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    const GfxSubpath* sub = path->getSubpath(i);
    const int n = sub->getNumPoints();
    if (n < 1) continue;
    renderer_->PathCommandMoveTo(ToMm(sx + sub->getX(0)), ToMm(sy + sub->getY(0)));
    for (int j = 1; j < n;) {
      if (sub->getCurve(j) && j + 2 < n) {
        renderer_->PathCommandCurveTo(ToMm(sx + sub->getX(j)), ToMm(sy + sub->getY(j)),
                                      ToMm(sx + sub->getX(j + 1)), ToMm(sy + sub->getY(j + 1)),
                                      ToMm(sx + sub->getX(j + 2)), ToMm(sy + sub->getY(j + 2)));
        j += 3;
      } else {
        renderer_->PathCommandLineTo(ToMm(sx + sub->getX(j)), ToMm(sy + sub->getY(j)));
        ++j;
      }
    }
    if (sub->isClosed()) renderer_->PathCommandClose();
  }
}

void RendererOutputDev::PaintPath(GfxState* state, long flags, bool fillAlpha) {
  if (Skip()) return;
  if (Type3ClipRender() == 7) return;
  // In a knockout group the path is one object, drawn onto a layer of its own bounds; in
  // one drawn onto two rasters (a copy of what lies below and its coverage) the group's
  // layer is composed afresh instead, so that the path's blend mode meets that copy.
  bool ownLayer = false;
  DeviceBox box;
  if (InKnockoutGroup() && !rasterGroups_.back().blended && !rasterGroups_.back().ownContext)
    ownLayer = PathBox(state, flags, &box) && BeginKnockoutObject(state, &box);
  else if (TakeKnockout(state, nullptr))
    KnockOut(state, flags);
  ApplyClip(state);
  if (!Skip()) {
    SendPath(state, state->getPath(), state->getPageHeight(), state->getCTM());
    DrawRendererPath(flags);
    renderer_->EndCommand(c_nPathType);
  }
  if (ownLayer) EndKnockoutObject(flags == c_nStroke && !fillAlpha);
}

void RendererOutputDev::stroke(GfxState* state) {
  if (imageMaskSoftMask_) return;
  if (type3Glyphs_.empty() || !type3Glyphs_.back().strokesInFill) {
    PaintPath(state, c_nStroke);
  } else if (!state->getFillColorSpace()->isNonMarking()) {
    PenFromFill(state);
    PaintPath(state, c_nStroke, true);
    updateStrokeColor(state);
    updateStrokeOpacity(state);
  }
  if (Type3ClipRender() >= 0 && state->getPath()) {
    const std::unique_ptr<GfxPath> outline = StrokeOutline(*state->getPath(), StrokeStyleOf(state));
    AddGlyphPathToTextClip(state, outline.get());
  }
}

void RendererOutputDev::fill(GfxState* state) {
  if (!softMaskGroupStack_.empty() && softMaskGroupEnded_) return;
  if (imageMaskSoftMask_) return;
  if (FillGlyphShape(state, false)) return;
  PaintPath(state, c_nWindingFillMode);
  AddGlyphPathToTextClip(state, state->getPath());
}

void RendererOutputDev::eoFill(GfxState* state) {
  if (!softMaskGroupStack_.empty() && softMaskGroupEnded_) return;
  if (imageMaskSoftMask_) return;
  if (FillGlyphShape(state, true)) return;
  PaintPath(state, c_nEvenOddFillMode);
  AddGlyphPathToTextClip(state, state->getPath());
}

void RendererOutputDev::AddClip(GfxState* state, const GfxPath* path, bool evenOdd) {
  if (textOnly_) return;
  if (clipStack_.empty()) clipStack_.emplace_back();
  ClipLevel& level = clipStack_.back();
  const size_t before = level.paths.size();
  level.AddPath(path, state->getCTM(), evenOdd);
  if (level.paths.size() == before) return;
  // In step with the renderer, the new path narrows the clip it holds; otherwise the whole
  // stack goes with the next drawing.
  if (clipChanged_ || Skip())
    clipChanged_ = true;
  else
    SendClipPath(state, level, before);
}

void RendererOutputDev::clip(GfxState* state) {
  AddClip(state, state->getPath(), false);
}
void RendererOutputDev::eoClip(GfxState* state) {
  AddClip(state, state->getPath(), true);
}
// The clip becomes the area the stroke would cover (its outline, filled by the nonzero rule).
void RendererOutputDev::clipToStrokePath(GfxState* state) {
  if (textOnly_ || !state->getPath()) return;
  const std::unique_ptr<GfxPath> outline = StrokeOutline(*state->getPath(), StrokeStyleOf(state));
  AddClip(state, outline.get(), false);
}

long RendererOutputDev::PathPoints(const GfxPath& path) {
  long points = 1;
  for (int i = 0; i < path.getNumSubpaths(); ++i) points += path.getSubpath(i)->getNumPoints();
  return points;
}

bool RendererOutputDev::ChargeClipWork(long units) {
  if (clipWorkExhausted_) return false;
  clipWork_ += units;
  if (clipWork_ <= kMaxClipWork) return true;
  clipWorkExhausted_ = true;
  static const char kWhy[] = "Too much clipping on one page - drawing stopped";
  reportError(errSyntaxError, -1, kWhy);
  pageCutShort(kWhy);
  return false;
}

void RendererOutputDev::SendClipPath(GfxState* state, const ClipLevel& level, size_t index) {
  const GfxPath* path = level.paths[index].get();
  if (!ChargeClipWork(PathPoints(*path))) return;
  renderer_->BeginCommand(c_nClipType);
  // Drawn over one another, pictures and fills clipped at a pixel's fraction would each let
  // what lies below show through there: an upright rectangle takes the pixels it touches.
  const long wholePixels = raster_ ? c_nClipRegionWholePixels : 0;
  renderer_->put_ClipMode((level.evenOdd[index] ? c_nClipRegionTypeEvenOdd : 0) | wholePixels);
  SendPath(state, path, state->getPageHeight(), level.matrices[index].data());
  renderer_->EndCommand(c_nPathType);
  renderer_->EndCommand(c_nClipType);
  renderer_->PathCommandEnd();
}

void RendererOutputDev::SendClipLevels(GfxState* state, size_t levels) {
  renderer_->BeginCommand(c_nResetClipType);
  renderer_->EndCommand(c_nResetClipType);
  for (size_t l = 0; l < levels && l < clipStack_.size(); ++l) {
    const ClipLevel& level = clipStack_[l];
    for (size_t i = 0; i < level.paths.size(); ++i) SendClipPath(state, level, i);
    if (!level.textClip.empty() && ChargeClipWork(long(level.textClip.size()))) SendTextClip(level);
  }
}

void RendererOutputDev::ApplyClip(GfxState* state) {
  if (!clipChanged_ || Skip()) return;
  SendClipLevels(state, clipStack_.size());
  if (clipStack_.empty() || clipWorkExhausted_) return;
  clipChanged_ = false;
  updateFont(state);
}

namespace {

bool IsGreySpace(const GfxColorSpace* space) {
  if (!space) return false;
  const GfxColorSpaceMode mode = space->getMode();
  return mode == csDeviceGray || mode == csCalGray ||
         (mode == csICCBased && space->getNComps() == 1);
}

}  // namespace

// The raster renderer draws each group into a layer of its own (soft-mask groups too) and
// composes it when painted; for other renderers only the flags below decide what is left
// out.
void RendererOutputDev::beginTransparencyGroup(GfxState* state, const double*,
                                               GfxColorSpace* blending, bool isolated,
                                               bool knockout, bool forSoftMask) {
  inTransparencyGroup_ = true;
  groupIsolated_ = isolated;
  softMaskGroupStack_.push_back(forSoftMask);
  if (raster_) {
    if (forSoftMask) softMaskSpaces_.push_back(blending ? blending->copy() : nullptr);
    // A group that sees the page below it, outside a knockout group.
    const GfxState* outer = state->getSaved();
    const bool seesBelow = !isolated && !forSoftMask && outer;
    const bool overBackdrop = seesBelow && !InKnockoutGroup();
    const bool blended = overBackdrop && outer->getBlendMode() != gfxBlendNormal;
    // As one object of a knockout group that sees what lies below it, it sees what lay
    // below that group, and its own coverage is kept apart.
    const bool overStart = seesBelow && InKnockoutGroup() && rasterGroups_.back().overBackdrop &&
                           !rasterGroups_.back().blended;
    // A blended group draws through a context of its own, which takes the clip afresh; so
    // do the groups that see what lies below inside one.
    const bool ownContext =
        blended || overStart ||
        (overBackdrop && std::any_of(rasterGroups_.begin(), rasterGroups_.end(),
                                     [](const RasterGroup& g) { return g.blended; }));
    rasterGroups_.push_back({knockout && !forSoftMask, clipStack_.size(), overBackdrop || overStart,
                             blended || overStart});
    // A non-isolated group blends in the space of what lies below it.
    rasterGroups_.back().grey = isolated && !forSoftMask && IsGreySpace(blending);
    rasterGroups_.back().ownContext = ownContext;
    rasterGroups_.back().area = {state->getClipXMin(), state->getClipYMin(), state->getClipXMax(),
                                 state->getClipYMax()};
    // The group's layer takes the extents of the clip in force (its bounding box), so
    // groups and soft masks are made at their own size, not the page's.
    ApplyClip(state);
    if (overStart)
      raster_->BeginGroupOverKnockoutStart();
    else
      overBackdrop ? raster_->BeginBackdropGroup(blended) : raster_->BeginGroup();
    if (ownContext) clipChanged_ = true;
    return;
  }
  drawingSuppressed_ = forSoftMask;
}

void RendererOutputDev::endTransparencyGroup(GfxState*) {
  if (drawingSuppressed_) softMaskGroupEnded_ = true;
  if (!softMaskGroupStack_.empty()) softMaskGroupStack_.pop_back();
  inTransparencyGroup_ = false;
  if (raster_) {
    const bool grey = !rasterGroups_.empty() && rasterGroups_.back().grey;
    if (!rasterGroups_.empty()) {
      endedGroupArea_ = rasterGroups_.back().area;
      rasterGroups_.pop_back();
    }
    // Composing in RGB and then taking the grey equals composing the greys for the normal
    // and the hue, saturation, colour and luminosity modes.
    if (raster_->EndGroup() == 0 && grey) raster_->GreyEndedGroup();
    return;
  }
  drawingSuppressed_ = !softMaskGroupStack_.empty() && softMaskGroupStack_.back();
}

void RendererOutputDev::paintTransparencyGroup(GfxState* state, const double*) {
  groupIsolated_ = false;
  softMaskGroupEnded_ = false;
  if (!raster_) return;
  ApplyClip(state);  // the group is composed through the clip in force
  // In a knockout group a nested group is one object, its coverage its shape, its cost the
  // clip's bounds inside it.
  if (InKnockoutGroup() && TakeKnockout(state, &endedGroupArea_)) {
    // Its shape is wherever it painted, whatever the opacity of what it painted.
    raster_->PaintGroupKnockingOut(true);
    return;
  }
  // Inside such an object its shape is kept whole through the opacities on the way.
  const bool inKnockoutObject = std::any_of(rasterGroups_.begin(), rasterGroups_.end(),
                                            [](const RasterGroup& g) { return g.knockout; });
  inKnockoutObject ? raster_->PaintGroupKeepingShape() : raster_->PaintGroup();
}

void RendererOutputDev::setSoftMask(GfxState*, const double*, bool alpha, Function* transfer,
                                    ColorValue* backdrop) {
  groupIsolated_ = false;
  if (!raster_) return;
  NSPictor::SoftMaskInfo info;
  info.luminosity = !alpha;
  std::unique_ptr<GfxColorSpace> space;
  if (!softMaskSpaces_.empty()) {
    space = std::move(softMaskSpaces_.back());
    softMaskSpaces_.pop_back();
  }
  if (backdrop) {
    RGBValue rgb{0, 0, 0};
    if (space) {
      space->getRGB(*backdrop, &rgb);
    } else {
      rgb.r = rgb.g = rgb.b = backdrop->c[0];  // no blending space: gray
    }
    info.backdrop = ColourOf(rgb);
  }
  if (transfer && transfer->getInputSize() == 1 && transfer->getOutputSize() >= 1) {
    for (int i = 0; i < 256; ++i) {
      double in = i / 255.0, out[gfxColorMaxComps] = {0};
      transfer->transform(&in, out);
      const double v = out[0] * 255 + 0.5;
      info.transfer[i] = uint8_t(v <= 0 || !std::isfinite(v) ? 0 : v >= 255 ? 255 : v);
    }
  }
  raster_->UseGroupAsSoftMask(info);
}

void RendererOutputDev::ClipToPageArea(GfxState* state) {
  renderer_->BeginCommand(c_nClipType);
  renderer_->put_ClipMode(0);
  FillShadingArea(state);
  renderer_->EndCommand(c_nPathType);
  renderer_->EndCommand(c_nClipType);
  renderer_->PathCommandEnd();
}

void RendererOutputDev::HoldPaint(GfxState* state, bool alphas, HeldPaint* held) {
  held->state = state;
  held->fill = state->getFillOpacity();
  held->stroke = state->getStrokeOpacity();
  held->blend = int(state->getBlendMode());
  if (alphas) {
    state->setFillOpacity(1);
    state->setStrokeOpacity(1);
  }
  state->setBlendMode(gfxBlendNormal);
  updateFillOpacity(state);
  updateStrokeOpacity(state);
  updateBlendMode(state);
}

void RendererOutputDev::ReleasePaint(const HeldPaint& held) {
  held.state->setFillOpacity(held.fill);
  held.state->setStrokeOpacity(held.stroke);
  held.state->setBlendMode(GfxBlendMode(held.blend));
  updateFillOpacity(held.state);
  updateStrokeOpacity(held.state);
  updateBlendMode(held.state);
}

void RendererOutputDev::beginFillStroke(GfxState* state) {
  if (!raster_ || Skip() || fillStrokeOpen_ || !raster_->HasSoftMask()) return;
  ApplyClip(state);
  // The layer is no larger than what the fill and the stroke cover.
  DeviceBox box;
  fillStrokeBoxed_ = PathBox(state, c_nStroke | c_nWindingFillMode, &box);
  fillStrokeBoxed_ ? ClipToDeviceBox(state, box) : ClipToPageArea(state);
  raster_->SaveSoftMask();
  raster_->ClearSoftMask();
  if (raster_->BeginGroup() != 0) {
    raster_->RestoreSoftMask();
    if (fillStrokeBoxed_) clipChanged_ = true;
    return;
  }
  fillStrokeOpen_ = true;
  rasterGroups_.push_back({true, clipStack_.size(), false, false});
  rasterGroups_.back().fresh = true;
  // Each keeps its own alpha; the blend mode applies when the layer is painted.
  HoldPaint(state, false, &fillStrokePaint_);
}

void RendererOutputDev::endFillStroke(GfxState*) {
  if (!fillStrokeOpen_) return;
  fillStrokeOpen_ = false;
  rasterGroups_.pop_back();
  raster_->EndGroup();
  raster_->RestoreSoftMask();
  ReleasePaint(fillStrokePaint_);
  GfxState* state = fillStrokePaint_.state;
  // The box's clip goes with the layer.
  if (fillStrokeBoxed_) clipChanged_ = true;
  ApplyClip(state);
  renderer_->put_BrushAlpha1(255);
  raster_->PaintGroup();
  updateFillOpacity(state);
}

void RendererOutputDev::clearSoftMask(GfxState*) {
  if (raster_) raster_->ClearSoftMask();
}

}  // namespace Lectio

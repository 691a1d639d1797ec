// The painter's path bracket, clip paths and regions, and palette colours.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "MetafilePainter_p.h"
#include "pictor/IRenderer.h"
#include "pictor/PictorRenderer.h"

namespace NSPictorMeta {
namespace {

// The limit counts the shape being added, so CombineClip refuses one that would make 257.
constexpr size_t kMaxClips = 256;
// Lines a curve becomes when a path is flattened.
constexpr int kFlatSteps = 16;

// The four weights add up to 1: at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, and at t = 1 the result
// is exactly c[2], so a flattened curve meets the step after it.
Point CubicAt(Point a, const std::array<Point, 3>& c, double t) {
  const double u = 1 - t;
  const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
  return {k0 * a.x + k1 * c[0].x + k2 * c[1].x + k3 * c[2].x, k0 * a.y + k1 * c[0].y + k2 * c[1].y + k3 * c[2].y};
}

// The end point of a step (the start of its figure for a close).
Point EndOf(const PathStep& step, Point start) {
  if (step.kind == PathStep::kClose) return start;
  return step.kind == PathStep::kCurve ? step.points[2] : step.points[0];
}

}  // namespace

// Entries are COLORREFs with red in the low byte: entry 13, 0x0000FF, is red. PaletteEntry and
// Colour repeat the count 20 and must change with it.
const uint32_t kDefaultPalette[20] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
    0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

uint32_t Painter::PaletteEntry(uint32_t index) const {
  if (!state_.palette) return index < 20 ? kDefaultPalette[index] : 0;
  return index < state_.palette->size() ? (*state_.palette)[index] & 0xFFFFFF : 0;
}

uint32_t Painter::Colour(uint32_t colourRef) const {
  if ((colourRef >> 24) != 1) return colourRef & 0xFFFFFF;
  // An index past the end is turned into 0 here, before PaletteEntry would answer black for it.
  // With the default palette 0x01000003 gives entry 3, 0x008080, and 0x01000019 (index 25) gives
  // entry 0.
  const uint32_t index = colourRef & 0xFFFF;
  const size_t size = state_.palette ? state_.palette->size() : 20;
  return PaletteEntry(index < size ? index : 0);
}

void Painter::BeginPath() {
  path_.clear();
  pathOpen_ = true;
  figureOpen_ = false;
  widened_ = false;
}

void Painter::AbortPath() {
  path_.clear();
  pathOpen_ = false;
  figureOpen_ = false;
  widened_ = false;
}

void Painter::CloseFigure() {
  // An empty path or a figure just closed gets no second close step.
  if (pathOpen_ && !path_.empty() && path_.back().kind != PathStep::kClose) AddToPath({{PathStep::kClose, {}}});
  figureOpen_ = false;
}

void Painter::AddToPath(const PathSteps& steps) {
  // A batch that does not fit is dropped whole, never cut in the middle of a figure.
  if (path_.size() + steps.size() > kMaxPathSteps) return;
  path_.insert(path_.end(), steps.begin(), steps.end());
  figureOpen_ = false;
}

void Painter::MoveTo(Point logical) {
  state_.position = logical;
  figureOpen_ = false;
}

// Consecutive calls build one figure: MoveTo(A), a line to B and then a line to C leave move A,
// line B, line C in the path, because the second call finds figureOpen_ set and adds no move.
void Painter::Trace(const PathSteps& logical, bool fromPosition) {
  if (logical.empty()) return;
  PathSteps steps;
  steps.reserve(logical.size() + 1);
  const bool continues = pathOpen_ && figureOpen_;
  if (fromPosition && logical.front().kind != PathStep::kMove && !continues)
    steps.push_back({PathStep::kMove, {ToPicture(state_.position)}});
  Point last = state_.position, figureStart = state_.position;
  for (const PathStep& step : logical) {
    PathStep mapped{step.kind, {}};
    for (size_t i = 0; i < 3; ++i) mapped.points[i] = ToPicture(step.points[i]);
    if (step.kind == PathStep::kMove) figureStart = step.points[0];
    // The position is kept in logical units, so it comes from the unmapped step; a later change of
    // the mapping then still applies to it.
    last = EndOf(step, figureStart);
    steps.push_back(mapped);
  }
  if (fromPosition) state_.position = last;
  if (pathOpen_) {
    AddToPath(steps);
    // This must follow AddToPath, which clears the flag.
    figureOpen_ = fromPosition && logical.back().kind != PathStep::kClose;
  } else {
    PaintSteps(steps, false, true);
  }
}

void Painter::PaintPath(bool fill, bool stroke) {
  PathSteps steps = std::move(path_);
  // Read before AbortPath, which clears the flag along with the path.
  const bool widened = widened_;
  AbortPath();
  if (!widened) {
    PaintSteps(steps, fill, stroke);
    return;
  }
  // A widened path is the area its pen covers: filling it is stroking the path in the
  // brush's colour.
  if (!fill || !FillWanted()) return;
  const Pen pen = state_.pen;
  state_.pen = widenedBy_;
  state_.pen.colour = state_.brush.colour;
  // Only the dash kind is cleared; the end-cap and join bits of the widening pen stay.
  state_.pen.style &= ~0xF;  // solid
  PaintSteps(steps, false, true);
  state_.pen = pen;
}

void Painter::FlattenPath() {
  PathSteps flat;
  flat.reserve(path_.size());
  Point at, start;
  for (const PathStep& step : path_) {
    if (step.kind != PathStep::kCurve) {
      flat.push_back(step);
      if (step.kind == PathStep::kMove) start = step.points[0];
      at = EndOf(step, start);
      continue;
    }
    // Each curve grows to 16 lines, so a full path of curves would become 16 times the limit
    // without this check. Past it the remaining lines of curves are dropped, while other steps are
    // still kept.
    for (int i = 1; i <= kFlatSteps && flat.size() < kMaxPathSteps; ++i)
      flat.push_back({PathStep::kLine, {CubicAt(at, step.points, double(i) / kFlatSteps)}});
    at = step.points[2];
  }
  path_ = std::move(flat);
}

// The steps stay as they are; only a copy of the pen is kept, so selecting another pen before
// PaintPath does not change the area.
void Painter::WidenPath() {
  if (path_.empty()) return;
  widened_ = true;
  widenedBy_ = state_.pen;
}

// The list stands for an intersection: an added shape can only narrow the clip, and a difference
// fits in as a shape whose outside is kept.
void Painter::CombineClip(ClipShape shape, int mode) {
  auto& clips = state_.clips;
  // Everything outside the clip: the shape, when nothing clips yet.
  if (mode == kClipXor && clips.empty()) mode = kClipDiff;
  if (mode == kClipDiff) shape.exclude = true;
  // A union or an exclusive or with a clip in place is no intersection of shapes: the clip
  // stays as it is (and a union with no clip is no clip).
  if (mode != kClipAnd && mode != kClipDiff && mode != kClipCopy) return;
  size_t steps = shape.steps.size(), count = 1;
  if (mode != kClipCopy) {
    for (const auto& clip : clips) steps += clip->steps.size();
    count += clips.size();
  }
  // Tested before the old clips are cleared, so a refused copy leaves them in force. With 256
  // clips in place an intersection counts 257 and is refused, while a copy counts 1.
  if (count > kMaxClips || steps > kMaxClipSteps) return;
  if (mode == kClipCopy) clips.clear();
  clips.push_back(std::make_shared<const ClipShape>(std::move(shape)));
  clipApplied_ = false;
}

void Painter::ClipPath(int mode) {
  ClipShape shape;
  shape.steps = std::move(path_);
  shape.winding = state_.winding;
  AbortPath();
  // An empty path leaves the clip alone even for kClipCopy, unlike an empty list in ClipRegion.
  if (shape.steps.empty()) return;
  CombineClip(std::move(shape), mode);
}

void Painter::ClipRegion(const std::vector<Rect>& rects, int mode) {
  if (rects.empty()) {
    if (mode == kClipCopy && !state_.clips.empty()) {
      state_.clips.clear();
      clipApplied_ = false;
    }
    return;
  }
  ClipShape shape;
  shape.winding = true;
  for (const Rect& r : rects) {
    const PathSteps figure = RectangleSteps(r);
    shape.steps.insert(shape.steps.end(), figure.begin(), figure.end());
  }
  CombineClip(std::move(shape), mode);
}

void Painter::PaintRects(const std::vector<Rect>& rects, const Brush& brush) {
  PathSteps steps;
  for (const Rect& r : rects) {
    // One orientation for all, so that the winding rule joins overlaps.
    const PathSteps figure = RectangleSteps({std::min(r.left, r.right), std::min(r.top, r.bottom),
                                             std::max(r.left, r.right), std::max(r.top, r.bottom)});
    steps.insert(steps.end(), figure.begin(), figure.end());
  }
  // PaintSteps takes the brush and fill rule from the state, so they are lent to it and the
  // caller's own put back afterwards.
  const Brush brushKept = state_.brush;
  const Pen penKept = state_.pen;
  const bool windingKept = state_.winding;
  state_.brush = brush;
  state_.pen.style = kPenNull;
  state_.winding = true;
  PaintSteps(steps, true, false);
  state_.brush = brushKept;
  state_.pen = penKept;
  state_.winding = windingKept;
}

void Painter::FillRegion(const std::vector<Rect>& rects, const Brush& brush) { PaintRects(rects, brush); }

void Painter::FrameRegion(const std::vector<Rect>& rects, const Brush& brush, double w, double h) {
  const double scale = ScaleToPicture();
  const double fw = std::fabs(w) * scale, fh = std::fabs(h) * scale;
  // The negated comparisons also turn away NaN; a border that is zero in either direction draws
  // nothing.
  if (!(fw > 0) || !(fh > 0) || !std::isfinite(fw) || !std::isfinite(fh)) return;
  std::vector<Rect> strips;
  strips.reserve(rects.size() * 4);
  for (const Rect& r : rects) {
    const double l = std::min(r.left, r.right), rt = std::max(r.left, r.right);
    const double t = std::min(r.top, r.bottom), b = std::max(r.top, r.bottom);
    // A border wider than the rectangle is cut to it: 15 on a width of 10 gives 10, which fills
    // it.
    const double sw = std::min(fw, rt - l), sh = std::min(fh, b - t);
    // For 0, 0, 100, 50 with a border of 5 by 3 the strips are y 0 to 3, y 47 to 50, x 0 to 5 and
    // x 95 to 100. They overlap at the corners, which the winding rule in PaintRects joins.
    strips.push_back({l, t, rt, t + sh});
    strips.push_back({l, b - sh, rt, b});
    strips.push_back({l, t, l + sw, b});
    strips.push_back({rt - sw, t, rt, b});
  }
  PaintRects(strips, brush);
}

// Only a renderer with blend modes can turn colours over: the difference with white.
void Painter::InvertRegion(const std::vector<Rect>& rects) {
  auto* blending = dynamic_cast<NSPictor::IPictorRenderer*>(renderer_);
  if (!blending) return;
  blending->put_BlendMode(NSPictor::kBlendDifference);
  PaintRects(rects, {kBrushSolid, 0xFFFFFF});
  // Without this, everything drawn later would be blended as a difference too.
  blending->put_BlendMode(NSPictor::kBlendNormal);
}

}  // namespace NSPictorMeta

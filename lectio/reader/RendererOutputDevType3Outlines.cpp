// The renderer device's Type 3 glyphs that only fill paths (outline fonts): each fill of such
// a glyph goes through the raster renderer's kept shapes, in the glyph's own space, so that
// its coverage is made once per size and quarter-pixel phase; once the procedure has run, its
// shapes are kept for the page and the glyph shown again is filled from them without its
// procedure being read and run again.
#include <algorithm>
#include <cmath>
#include <utility>

#include "content/GfxPath.h"
#include "content/GfxState.h"
#include "content/MatrixConcat.h"
#include "content/colour/GfxColorSpace.h"
#include "pictor/IRenderer.h"
#include "pictor/PictorRenderer.h"
#include "reader/RendererOutputDev.h"
#include "reader/RendererUnits.h"

namespace Lectio {
namespace {

using NSPictor::KeptShape;

// Fills one glyph procedure may make through kept shapes and still be kept.
constexpr size_t kMaxShapesAGlyph = 64;

// `m` undone; false when it is singular.
bool Inverted(const double* m, double* out) {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || det == 0) return false;
  out[0] = m[3] / det, out[1] = -m[1] / det, out[2] = -m[2] / det, out[3] = m[0] / det;
  out[4] = (m[2] * m[5] - m[3] * m[4]) / det;
  out[5] = (m[1] * m[4] - m[0] * m[5]) / det;
  return std::all_of(out, out + 6, [](double v) { return std::isfinite(v); });
}

// The path (user space of `ctm`) in the space of `start`, in millimetres, as AppendPath
// sends it: the same points when the two matrices are one.
bool ShapeOf(const GfxPath& path, const double* ctm, const double* start, bool evenOdd,
             KeptShape* shape) {
  double relative[6] = {1, 0, 0, 1, 0, 0};
  const bool moved = !std::equal(ctm, ctm + 6, start);
  if (moved) {
    double undo[6];
    if (!Inverted(start, undo)) return false;
    concatMatrices(ctm, undo, relative);
  }
  auto add = [&](double x, double y) {
    if (moved) {
      const double u = relative[0] * x + relative[2] * y + relative[4];
      y = relative[1] * x + relative[3] * y + relative[5];
      x = u;
    }
    shape->coords.push_back(ToMm(x));
    shape->coords.push_back(ToMm(y));
  };
  for (int i = 0; i < path.getNumSubpaths(); ++i) {
    const GfxSubpath* sub = path.getSubpath(i);
    const int n = sub->getNumPoints();
    if (n < 1) continue;
    shape->ops.push_back(KeptShape::Op::kMove);
    add(sub->getX(0), sub->getY(0));
    for (int j = 1; j < n;) {
      if (sub->getCurve(j) && j + 2 < n) {
        shape->ops.push_back(KeptShape::Op::kCurve);
        for (int k = 0; k < 3; ++k) add(sub->getX(j + k), sub->getY(j + k));
        j += 3;
      } else {
        shape->ops.push_back(KeptShape::Op::kLine);
        add(sub->getX(j), sub->getY(j));
        ++j;
      }
    }
    if (sub->isClosed()) shape->ops.push_back(KeptShape::Op::kClose);
  }
  shape->evenOdd = evenOdd;
  shape->digest = NSPictor::ShapeDigest(*shape);
  return !shape->ops.empty();
}

}  // namespace

bool RendererOutputDev::PaintsKeptShapes(GfxState* state) const {
  if (!raster_ || Skip() || holdingText_ || imageMaskSoftMask_) return false;
  if (!softMaskGroupStack_.empty() && softMaskGroupEnded_) return false;
  GfxColorSpace* space = state->getFillColorSpace();
  if (!space || space->getMode() == csPattern || space->isNonMarking()) return false;
  if (state->getFillOpacity() != 1 || state->getBlendMode() != gfxBlendNormal) return false;
  if (raster_->HasSoftMask()) return false;
  return std::none_of(rasterGroups_.begin(), rasterGroups_.end(),
                      [](const RasterGroup& group) { return group.knockout; });
}

void RendererOutputDev::PlaceGlyphSpace(GfxState* state, const double* c) {
  const double m[6] = {c[0], -c[1], c[2], -c[3], c[4], state->getPageHeight() - c[5]};
  double sx = 0, sy = 0;
  ApplyTransform(m, &sx, &sy, true);
}

bool RendererOutputDev::FillGlyphShape(GfxState* state, bool evenOdd) {
  if (type3Glyphs_.empty()) return false;
  Type3Glyph& glyph = type3Glyphs_.back();
  KeptShape shape;
  const bool kept = type3Glyphs_.size() == 1 && type3Depth_ == 1 && glyph.uncoloured &&
                    glyph.render == 0 && state->getPath() && PaintsKeptShapes(state) &&
                    ShapeOf(*state->getPath(), state->getCTM(), glyph.start.m, evenOdd, &shape);
  if (kept) {
    ApplyClip(state);
    PlaceGlyphSpace(state, glyph.start.m);
  }
  if (!kept || Skip() || raster_->FillKeptShape(shape) != 0) {
    glyph.shapesOnly = false;
    return false;
  }
  if (glyph.shapesOnly && glyph.shapes.size() < kMaxShapesAGlyph)
    glyph.shapes.push_back(std::move(shape));
  else
    glyph.shapesOnly = false;
  return true;
}

// What the procedure filled depends on nothing but the glyph's matrix when it ran only
// paths and fills; the colour it fills in, and whether kept shapes may paint it, is the
// text's, which d1 keeps the procedure from changing.
void RendererOutputDev::type3CharFilledOnly(GfxState* state) {
  if (type3Glyphs_.size() != 1) return;
  Type3Glyph& glyph = type3Glyphs_.back();
  if (!glyph.uncoloured || !glyph.shapesOnly || glyph.render != 0 || glyph.font.ref.num < 0 ||
      !PaintsKeptShapes(state))
    return;
  glyphOutlines_.Keep(glyph.font, glyph.code, std::move(glyph.shapes));
}

bool RendererOutputDev::RefillGlyph(GfxState* state, const PdfFontKey& font, unsigned code) {
  if (type3Depth_ > 0 || state->getRender() != 0 || font.ref.num < 0) return false;
  const Type3OutlineCache::Shapes* shapes = glyphOutlines_.Find(font, code);
  if (!shapes || !PaintsKeptShapes(state)) return false;
  ApplyClip(state);
  if (Skip()) return true;
  PlaceGlyphSpace(state, state->getCTM());
  for (const KeptShape& shape : *shapes)
    if (raster_->FillKeptShape(shape) != 0) FillShapeAsPath(shape);
  return true;
}

// Under the transform in force, as AppendPath sends a path.
void RendererOutputDev::FillShapeAsPath(const KeptShape& shape) {
  renderer_->BeginCommand(c_nPathType);
  renderer_->PathCommandEnd();
  const std::vector<double>& c = shape.coords;
  size_t at = 0;
  for (KeptShape::Op op : shape.ops) {
    switch (op) {
      case KeptShape::Op::kMove: renderer_->PathCommandMoveTo(c[at], c[at + 1]); at += 2; break;
      case KeptShape::Op::kLine: renderer_->PathCommandLineTo(c[at], c[at + 1]); at += 2; break;
      case KeptShape::Op::kCurve:
        renderer_->PathCommandCurveTo(c[at], c[at + 1], c[at + 2], c[at + 3], c[at + 4], c[at + 5]);
        at += 6;
        break;
      case KeptShape::Op::kClose: renderer_->PathCommandClose(); break;
    }
  }
  DrawRendererPath(shape.evenOdd ? c_nEvenOddFillMode : c_nWindingFillMode);
  renderer_->EndCommand(c_nPathType);
}

}  // namespace Lectio

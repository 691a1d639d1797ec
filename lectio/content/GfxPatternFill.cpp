// Pattern fills and strokes: tiling patterns run their cell once per cell (or
// go whole to a device that tiles), shading patterns paint their shading in
// pattern space clipped to the area.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "content/GfxInterpreter.h"
#include "content/GfxState.h"
#include "content/MatrixConcat.h"
#include "content/MatrixInvertible.h"
#include "content/colour/GfxColorSpace.h"
#include "content/shading/GfxPattern.h"
#include "content/shading/GfxShading.h"
#include "core/ErrorReport.h"

namespace {

double determinant(const double* m) { return m[0] * m[3] - m[1] * m[2]; }

// Callers test with this before invert, which divides by the determinant without checking it.
bool isSingular(const double* m) { return !invertibleMatrix(m); }

// The inverse divides the swapped linear part by the determinant and maps the translation back
// through it. For {2, 0, 0, 2, 10, 20} the determinant is 4 and the result scales by 0.5 and moves
// by (-5, -10). The output must not be the input array, since m is still read after out[0] is
// written.
void invert(const double* m, double* out) {
  const double det = determinant(m);
  out[0] = m[3] / det;
  out[1] = -m[1] / det;
  out[2] = -m[2] / det;
  out[3] = m[0] / det;
  out[4] = (m[2] * m[5] - m[3] * m[4]) / det;
  out[5] = (m[1] * m[4] - m[0] * m[5]) / det;
}

// The part of the device clip box that lies in pattern space, through iptm.
void clipBoxIn(const GfxState& state, const double* iptm, double* xMin, double* yMin,
               double* xMax, double* yMax) {
  // All four corners go through the matrix, because a rotation or skew can send any of them to an
  // extreme. The result is the bounding box of the turned clip box, so it may cover more than the
  // clip but never less.
  const double corners[4][2] = {{state.getClipXMin(), state.getClipYMin()},
                                {state.getClipXMin(), state.getClipYMax()},
                                {state.getClipXMax(), state.getClipYMin()},
                                {state.getClipXMax(), state.getClipYMax()}};
  *xMin = *yMin = std::numeric_limits<double>::infinity();
  *xMax = *yMax = -std::numeric_limits<double>::infinity();
  for (const auto& corner : corners) {
    const double x = iptm[0] * corner[0] + iptm[2] * corner[1] + iptm[4];
    const double y = iptm[1] * corner[0] + iptm[3] * corner[1] + iptm[5];
    *xMin = std::min(*xMin, x);
    *xMax = std::max(*xMax, x);
    *yMin = std::min(*yMin, y);
    *yMax = std::max(*yMax, y);
  }
}

// Work units that chargeCell adds for one cell, whatever the cell contains.
constexpr int cellWork = 100;

// Cell indices as a checked int: huge or NaN ranges come back as 0..0.
bool cellRange(double first, double last, int* lo, int* hi) {
  // The test asks for values inside the range, so NaN fails it as well as infinity. A step of 0 in
  // tileCells is caught here, since the division gives one or the other. On false neither output
  // is written and the caller must not read them; on true both fit a 32-bit int.
  if (!(first >= -1e9 && first <= 1e9 && last >= -1e9 && last <= 1e9)) return false;
  *lo = static_cast<int>(first);
  *hi = static_cast<int>(last);
  return true;
}

}  // namespace

void GfxInterpreter::fillWithPattern(bool evenOdd) {
  if (!out_->needsNonText() || !state_->getFillPattern()) return;
  fillPattern(state_->getFillPattern(), false, evenOdd, false);
}

void GfxInterpreter::strokeWithPattern() {
  if (!out_->needsNonText() || !state_->getStrokePattern()) return;
  fillPattern(state_->getStrokePattern(), true, false, false);
}

// With text set, neither painter clips to the current path: the paint is bounded only by the clip
// already in the state.
void GfxInterpreter::fillTextWithPattern() {
  if (!out_->needsNonText() || !state_->getFillPattern()) return;
  fillPattern(state_->getFillPattern(), false, false, true);
}

// The casts rely on the type number alone, so 1 must mean a tiling pattern object and 2 a shading
// pattern object.
void GfxInterpreter::fillPattern(GfxPattern* pattern, bool stroke, bool evenOdd, bool text) {
  if (pattern->getType() == 1) {
    fillTilingPattern(static_cast<GfxTilingPattern*>(pattern), stroke, evenOdd, text);
  } else if (pattern->getType() == 2) {
    fillShadingPattern(static_cast<GfxShadingPattern*>(pattern), stroke, evenOdd, text);
  } else {
    reportError(errSyntaxError, position(),
                stroke ? "Unknown pattern type ({0:d}) in stroke"
                       : "Unknown pattern type ({0:d}) in fill",
                pattern->getType());
  }
}

// The cell is not painted through a pattern-aware fill. The area becomes the clip, the graphics
// state is reset for the cell's content, and tileCells then repeats that content over the clip.
void GfxInterpreter::fillTilingPattern(GfxTilingPattern* pattern, bool stroke, bool evenOdd,
                                       bool text) {
  const GfxColorSpace* space =
      stroke ? state_->getStrokeColorSpace() : state_->getFillColorSpace();
  const double* ctm = state_->getCTM();
  double ptm[6], ictm[6], m1[6], iptm[6];
  // The pattern is anchored to baseMatrix_, not to the current CTM, so ptm takes pattern space
  // straight to device space. Since running the cell concatenates its matrix to the CTM, m1 is ptm
  // times the inverse CTM: with a CTM scaling by 2 and ptm scaling by 6, m1 scales by 3.
  concatMatrices(pattern->getMatrix(), baseMatrix_, ptm);
  // Both matrices are inverted below. The check comes before saveStateChain, so this return has
  // nothing to restore.
  if (isSingular(ctm) || isSingular(ptm)) {
    reportError(errSyntaxError, position(), "Singular matrix in tiling pattern fill");
    return;
  }
  invert(ctm, ictm);
  concatMatrices(ptm, ictm, m1);
  invert(ptm, iptm);

  GfxState* previous = saveStateChain();
  // With both patterns null, a fill or stroke in the cell that sets no pattern cannot start this
  // one again: fillWithPattern and strokeWithPattern return on null.
  state_->setFillPattern(nullptr);
  state_->setStrokePattern(nullptr);
  // Only a space in pattern mode may be cast to read its underlying space; in other modes under
  // stays null and the grey branch below is taken.
  const GfxColorSpace* under = space->getMode() == csPattern
                                   ? static_cast<const GfxPatternColorSpace*>(space)->getUnder()
                                   : nullptr;
  // Paint type 2 cells carry no colour of their own and take the current one, read in the
  // underlying space. Without such a space they start from grey like the other cells.
  if (pattern->getPaintType() == 2 && under) {
    state_->setFillColorSpace(under->copy());
    out_->updateFillColorSpace(state_);
    state_->setStrokeColorSpace(under->copy());
    out_->updateStrokeColorSpace(state_);
    // The cell may both fill and stroke, so the colour of the operation being painted is copied to
    // the other side.
    if (stroke) {
      state_->setFillColor(state_->getStrokeColor());
    } else {
      state_->setStrokeColor(state_->getFillColor());
    }
    out_->updateFillColor(state_);
    out_->updateStrokeColor(state_);
    // Colour operators inside the cell must not override the colour handed in; the restore at the
    // end takes this flag back.
    state_->setIgnoreColorOps(true);
  } else {
    // A cell with its own colours starts from the default of device grey for both fill and stroke,
    // not from whatever colour the page had set.
    ColorValue colour;
    state_->setFillColorSpace(std::make_unique<GfxDeviceGrayColorSpace>());
    state_->getFillColorSpace()->getDefaultColor(&colour);
    out_->updateFillColorSpace(state_);
    state_->setFillColor(&colour);
    out_->updateFillColor(state_);
    state_->setStrokeColorSpace(std::make_unique<GfxDeviceGrayColorSpace>());
    out_->updateStrokeColorSpace(state_);
    state_->setStrokeColor(&colour);
    out_->updateStrokeColor(state_);
  }
  // The stroke of text comes with the clip (or mask) of its glyphs' strokes already set.
  if (stroke && !text) {
    state_->clipToStrokePath();
    out_->clipToStrokePath(state_);
  } else if (!stroke) {
    // For a fill, the page's line width and dashes must not leak into strokes made by the cell.
    state_->setLineWidth(0);
    out_->updateLineWidth(state_);
    state_->setLineDash({}, 0);
    out_->updateLineDash(state_);
    if (!text) clipToCurrentPath(evenOdd);
  }
  // The path has served as the clip by now. Left in place, it would be joined to the first path
  // the cell builds.
  state_->clearPath();
  // An empty clip has a minimum above its maximum and skips the cells, but still reaches the
  // restore below. A clip of zero width or height passes.
  if (state_->getClipXMin() <= state_->getClipXMax() &&
      state_->getClipYMin() <= state_->getClipYMax()) {
    tileCells(pattern, m1, iptm);
  }
  restoreStateChain(previous);
}

// Runs the cell once for every step whose box can meet the clip.
void GfxInterpreter::tileCells(GfxTilingPattern* pattern, const double m1[6],
                               const double iptm[6]) {
  double xMin, yMin, xMax, yMax;
  clipBoxIn(*state_, iptm, &xMin, &yMin, &xMax, &yMax);
  const double* box = pattern->getBBox();
  // The box corners may come in either order; the range formulas below need the lower one first.
  const double bbox[4] = {std::min(box[0], box[2]), std::min(box[1], box[3]),
                          std::max(box[0], box[2]), std::max(box[1], box[3])};
  // The sign of a step does not matter, because the index range reaches to both sides of 0 and
  // covers the same lattice.
  const double xStep = std::fabs(pattern->getXStep());
  const double yStep = std::fabs(pattern->getYStep());
  int xi0, xi1, yi0, yi1;
  // The first index is the lowest whose box reaches the clip, and the last is one past the
  // highest. With a clip of 25 to 60, a box of 0 to 10 and a step of 20, the range is ceil(15 /
  // 20) = 1 up to floor(60 / 20) + 1 = 4, so cells 1, 2 and 3 run, at 20, 40 and 60.
  if (!cellRange(std::ceil((xMin - bbox[2]) / xStep), std::floor((xMax - bbox[0]) / xStep) + 1,
                 &xi0, &xi1) ||
      !cellRange(std::ceil((yMin - bbox[3]) / yStep), std::floor((yMax - bbox[1]) / yStep) + 1,
                 &yi0, &yi1)) {
    reportError(errSyntaxError, position(), "Too many tiling pattern cells");
    return;
  }
  // A device that tiles gets the whole range in one call, with the same exclusive upper ends that
  // runTilingCells uses.
  if (out_->usesTilingPatternFill()) {
    out_->tilingPatternFill(state_, this, pattern->getContentStream(), pattern->getPaintType(),
                            pattern->getTilingType(), pattern->getResDict(), m1, bbox, xi0, yi0,
                            xi1, yi1, xStep, yStep);
    return;
  }
  runTilingCells(pattern->getContentStream(), pattern->getResDict(), m1, bbox, xi0, yi0, xi1,
                 yi1, xStep, yStep);
}

// Every cell costs work even when its content is empty: running the frame alone is worth a
// few dozen operators. False once the page's bound is passed.
bool GfxInterpreter::chargeCell() {
  // The cost is added before the test, so the cell that passes the bound is not run. The counter
  // is not reset here, so cells of successive patterns add up.
  type3Work_ += cellWork;
  if (!type3WorkSpent()) return true;
  reportWorkBudget();
  return false;
}

void GfxInterpreter::runTilingCells(PdfObject* content, PdfDict* resources, const double m1[6],
                                    const double bbox[4], int xi0, int yi0, int xi1, int yi1,
                                    double xStep, double yStep) {
  // The depth must be balanced on every way out, which is why the loops end through a flag instead
  // of returning.
  ++patternDepth_;
  int cells = 0;
  bool stop = false;
  for (int yi = yi0; yi < yi1 && !stop; ++yi) {
    for (int xi = xi0; xi < xi1 && !stop; ++xi) {
      // Each cell is charged first; every 101st one also asks the abort callback, if there is one.
      if (!chargeCell()) {
        stop = true;
      } else if (++cells % 101 == 0 && abortCheck_ && abortCheck_(abortCheckData_)) {
        stop = true;
      } else {
        const double tx = xi * xStep, ty = yi * yStep;
        // The cell is shifted in pattern space before m1 applies, so only the translation changes.
        // With m1 {2, 0, 0, 2, 5, 5}, xi 3 and xStep 10, tx is 30 and the x translation becomes
        // 65.
        const double m[6] = {m1[0], m1[1], m1[2], m1[3], tx * m1[0] + ty * m1[2] + m1[4],
                             tx * m1[1] + ty * m1[3] + m1[5]};
        runForm(content, content, resources, m, bbox, FormGroup());
      }
    }
  }
  --patternDepth_;
}

// Runs one cell under the caller's matrix, against the same work bound as runTilingCells; once
// that is spent it paints nothing.
void GfxInterpreter::runTilingCellAlone(PdfObject* content, PdfDict* resources,
                                        const double matrix[6], const double bbox[4]) {
  if (!chargeCell()) return;
  GfxState* previous = saveStateChain();
  // Nothing outside the cell's own box limits it: runForm clips to that box.
  constexpr double kEverywhere = 1e30;
  state_->setClipBox(-kEverywhere, -kEverywhere, kEverywhere, kEverywhere);
  ++patternDepth_;
  runForm(content, content, resources, matrix, bbox, FormGroup());
  --patternDepth_;
  restoreStateChain(previous);
}

// The shading is painted as a fill in pattern space, with the area to be covered turned into the
// clip beforehand.
void GfxInterpreter::fillShadingPattern(GfxShadingPattern* pattern, bool stroke, bool evenOdd,
                                        bool text) {
  GfxShading* shading = pattern->getShading();
  GfxState* previous = saveStateChain();
  if (stroke) {
    if (!text) {
      state_->clipToStrokePath();
      out_->clipToStrokePath(state_);
    }
    // The shading goes out through fill calls even when it paints a stroke, so the stroke's
    // overprint setting has to move to the fill side.
    state_->setFillOverprint(state_->getStrokeOverprint());
  } else if (!text) {
    clipToCurrentPath(evenOdd);
  }
  state_->clearPath();
  // The state is already saved here, so this way out has to restore it.
  if (isSingular(state_->getCTM())) {
    reportError(errSyntaxError, position(), "Singular matrix in shading pattern fill");
    restoreStateChain(previous);
    return;
  }
  double ptm[6], ictm[6], m[6];
  // As for tiling, m is the pattern's device matrix times the inverse CTM. Concatenated to the
  // CTM, it leaves exactly ptm there, and the device is told the same factor.
  concatMatrices(pattern->getMatrix(), baseMatrix_, ptm);
  invert(state_->getCTM(), ictm);
  concatMatrices(ptm, ictm, m);
  state_->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
  out_->updateCTM(state_, m[0], m[1], m[2], m[3], m[4], m[5]);
  if (isSingular(state_->getCTM())) {
    // A singular pattern matrix paints nothing either.
    restoreStateChain(previous);
    return;
  }
  paintShadingFrame(shading, true);
  restoreStateChain(previous);
}

// The shading's box clips, its colour space becomes the fill space, and the
// background (for a shading pattern) fills the clip before the shading.
void GfxInterpreter::paintShadingFrame(GfxShading* shading, bool withBackground) {
  // A shading in a colourant named None marks nothing, its background included.
  if (shading->getColorSpace()->isNonMarking()) return;
  if (shading->getHasBBox()) {
    double xMin, yMin, xMax, yMax;
    shading->getBBox(&xMin, &yMin, &xMax, &yMax);
    clipToRectangle(xMin, yMin, xMax, yMax);
  }
  // The colours set from here on, including those of each flat piece, are values in the shading's
  // space, so the space must be in place first.
  state_->setFillColorSpace(shading->getColorSpace()->copy());
  out_->updateFillColorSpace(state_);
  if (withBackground && shading->getHasBackground()) {
    state_->setFillColor(&shading->getBackground());
    out_->updateFillColor(state_);
    double xMin, yMin, xMax, yMax;
    // The clip's bounds in user space give a rectangle that covers the whole clip; the clip itself
    // trims the excess.
    state_->getUserClipBBox(&xMin, &yMin, &xMax, &yMax);
    state_->moveTo(xMin, yMin);
    state_->lineTo(xMax, yMin);
    state_->lineTo(xMax, yMax);
    state_->lineTo(xMin, yMax);
    state_->closePath();
    out_->fill(state_);
    state_->clearPath();
  }
  fillShading(shading);
}

// The current path becomes the clip, by the even-odd or the non-zero rule.
void GfxInterpreter::clipToCurrentPath(bool evenOdd) {
  // The state and the device each keep a clip and must change together. The path survives this
  // call, so callers clear it.
  state_->clipToPath();
  if (evenOdd) {
    out_->eoClip(state_);
  } else {
    out_->clip(state_);
  }
}

void GfxInterpreter::fillShading(GfxShading* shading) {
  // A true result means the device has painted the shading itself. Otherwise it is broken into
  // flat pieces below.
  if (out_->shadedFill(state_, shading)) return;
  if (isSingular(state_->getCTM())) return;
  // Pieces count for the whole page, so that many shadings cannot add up
  // to minutes of work.
  if (shadingPieces_ >= maxShadingPieces) {
    reportShadingBudget();
    return;
  }
  // Types 4 and 5 share one triangle class, and 6 and 7 one patch class. Other type numbers paint
  // nothing.
  switch (shading->getType()) {
    case 1:
      fillFunctionShading(static_cast<GfxFunctionShading*>(shading));
      break;
    case 2:
      fillAxialShading(static_cast<GfxAxialShading*>(shading));
      break;
    case 3:
      fillRadialShading(static_cast<GfxRadialShading*>(shading));
      break;
    case 4:
    case 5:
      fillGouraudShading(static_cast<GfxGouraudTriangleShading*>(shading));
      break;
    case 6:
    case 7:
      fillPatchMeshShading(static_cast<GfxPatchMeshShading*>(shading));
      break;
  }
}

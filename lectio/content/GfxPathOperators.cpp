// The state, path, clipping and painting operators.
#include <cstring>
#include <utility>
#include <vector>

#include "content/GfxInterpreter.h"
#include "content/GfxState.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"
#include "core/ErrorReport.h"
#include "core/PdfArray.h"

// ---- State parameters

// Each saved state costs memory; a stream of q alone must not exhaust it. Only the
// content's own q is refused: the interpreter's pairs around forms, pattern text and
// pattern masks always save, so that what they change never outlives them.
void GfxInterpreter::opSave(PdfObject[], int) {
  if (saveDepth_ >= maxSaveDepth) {
    // Reports only the first of a run of refused saves, while the counter goes on so that
    // opRestore can pair each one.
    if (refusedSaves_++ == 0) {
      reportError(errSyntaxError, position(), "Too many saved graphics states - 'q' ignored");
    }
    return;
  }
  saveState();
}

// Refused saves are the innermost ones, so their Qs come first. After two refused q, the first two
// Q only bring the counter from 2 to 0, and the third restores a real state. Without this, a Q
// would pop a state that an outer q had saved.
void GfxInterpreter::opRestore(PdfObject[], int) {
  // The Q that matches a refused q.
  if (refusedSaves_ > 0) {
    --refusedSaves_;
    return;
  }
  restoreState();
}

void GfxInterpreter::opConcat(PdfObject args[], int) {
  const double a = args[0].getNum(), b = args[1].getNum(), c = args[2].getNum();
  const double d = args[3].getNum(), e = args[4].getNum(), f = args[5].getNum();
  state_->concatCTM(a, b, c, d, e, f);
  out_->updateCTM(state_, a, b, c, d, e, f);
  // The size and slant of glyphs on the device depend on the CTM as well, so a new matrix also
  // counts as a font change.
  fontChanged_ = true;
}

void GfxInterpreter::opSetLineWidth(PdfObject args[], int) {
  state_->setLineWidth(args[0].getNum());
  out_->updateLineWidth(state_);
}

void GfxInterpreter::opSetLineCap(PdfObject args[], int) {
  state_->setLineCap(args[0].getInt());
  out_->updateLineCap(state_);
}

void GfxInterpreter::opSetLineJoin(PdfObject args[], int) {
  state_->setLineJoin(args[0].getInt());
  out_->updateLineJoin(state_);
}

void GfxInterpreter::opSetMiterLimit(PdfObject args[], int) {
  state_->setMiterLimit(args[0].getNum());
  out_->updateMiterLimit(state_);
}

// Expects an array object, which the operand check of d ensures for opSetDash. An array such as [3
// /x 2] becomes the lengths 3, 0, 2, so a bad element keeps its place and the later dashes and
// gaps do not swap roles.
void GfxInterpreter::setLineDash(PdfObject* array, double phase) {
  PdfArray* elements = array->getArray();
  std::vector<double> dash;
  dash.reserve(static_cast<size_t>(elements->count()));
  for (int i = 0; i < elements->count(); ++i) {
    ScopedObject element;
    elements->get(i, element.out());
    // A dash length that is not a number counts as 0.
    dash.push_back(element->isNum() ? element->getNum() : 0);
  }
  state_->setLineDash(std::move(dash), phase);
  out_->updateLineDash(state_);
}

void GfxInterpreter::opSetDash(PdfObject args[], int) { setLineDash(&args[0], args[1].getNum()); }

namespace {

// Any name not listed gives 1, which is also what RelativeColorimetric gets.
int renderingIntentFromName(const char* name) {
  if (!strcmp(name, "AbsoluteColorimetric")) return 0;
  if (!strcmp(name, "Saturation")) return 2;
  if (!strcmp(name, "Perceptual")) return 3;
  return 1;
}

}  // namespace

void GfxInterpreter::setRenderingIntent(const char* name) {
  // When colour is being ignored, neither the state nor the device changes, so the two stay in
  // step.
  if (ignoringColour("rendering intent")) return;
  state_->setRenderingIntent(renderingIntentFromName(name));
  out_->updateRenderingIntent(state_);
}

void GfxInterpreter::opSetRenderingIntent(PdfObject args[], int) {
  setRenderingIntent(args[0].getName());
}

void GfxInterpreter::opSetFlat(PdfObject args[], int) {
  state_->setFlatness(args[0].getNum());
  out_->updateFlatness(state_);
}

// ---- Path construction

void GfxInterpreter::opMoveTo(PdfObject args[], int) {
  state_->moveTo(args[0].getNum(), args[1].getNum());
}

void GfxInterpreter::opLineTo(PdfObject args[], int) {
  // With no move pending, GfxPath::segmentStart reads the last subpath, which does not exist in an
  // empty path. The operator is therefore reported and dropped.
  if (!state_->isCurrentPoint()) {
    reportError(errSyntaxError, position(), "No current point in lineto");
    return;
  }
  state_->lineTo(args[0].getNum(), args[1].getNum());
}

void GfxInterpreter::opCurveTo(PdfObject args[], int) {
  if (!state_->isCurrentPoint()) {
    reportError(errSyntaxError, position(), "No current point in curveto");
    return;
  }
  state_->curveTo(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                  args[4].getNum(), args[5].getNum());
}

void GfxInterpreter::opCurveTo1(PdfObject args[], int) {
  if (!state_->isCurrentPoint()) {
    reportError(errSyntaxError, position(), "No current point in curveto1");
    return;
  }
  // The current point serves as the first control point; the four operands give the second one and
  // the end point.
  state_->curveTo(state_->getCurX(), state_->getCurY(), args[0].getNum(), args[1].getNum(),
                  args[2].getNum(), args[3].getNum());
}

void GfxInterpreter::opCurveTo2(PdfObject args[], int) {
  if (!state_->isCurrentPoint()) {
    reportError(errSyntaxError, position(), "No current point in curveto2");
    return;
  }
  // The end point doubles as the second control point: 10 20 30 40 gives the control points
  // (10,20) and (30,40) and the end (30,40).
  const double x3 = args[2].getNum(), y3 = args[3].getNum();
  state_->curveTo(args[0].getNum(), args[1].getNum(), x3, y3, x3, y3);
}

// Needs no current point, since it begins with its own move. Width and height may be negative: 10
// 10 5 -2 runs through (10,10), (15,10), (15,8) and (10,8) before closing.
void GfxInterpreter::opRectangle(PdfObject args[], int) {
  const double x = args[0].getNum(), y = args[1].getNum();
  const double w = args[2].getNum(), h = args[3].getNum();
  state_->moveTo(x, y);
  state_->lineTo(x + w, y);
  state_->lineTo(x + w, y + h);
  state_->lineTo(x, y + h);
  state_->closePath();
}

void GfxInterpreter::opClosePath(PdfObject[], int) {
  if (!state_->isCurrentPoint()) {
    reportError(errSyntaxError, position(), "No current point in closepath");
    return;
  }
  state_->closePath();
}

// ---- Clipping and painting

void GfxInterpreter::opClip(PdfObject[], int) { pendingClip_ = 1; }

// Only notes the rule to clip by; finishPath applies it later. If W and W* both come before the
// painting operator, the later one wins.
void GfxInterpreter::opEOClip(PdfObject[], int) { pendingClip_ = 2; }

// Ends the current path, applying a clip noted by W or W* first. The path is cleared last because
// clipping still needs it, and the note is reset even when there was no path, so that it cannot
// clip a later one.
void GfxInterpreter::finishPath() {
  if (state_->isCurrentPoint() && pendingClip_ != 0) {
    state_->clipToPath();
    if (pendingClip_ == 1) {
      out_->clip(state_);
    } else {
      out_->eoClip(state_);
    }
  }
  pendingClip_ = 0;
  state_->clearPath();
}

void GfxInterpreter::opEndPath(PdfObject[], int) { finishPath(); }

// An uncoloured Type 3 glyph shown in a mode that does not fill (1, 3, 5, 7) gives only its
// shape, to be stroked or added to the text clip (pattern-filled text is shown in mode 7 and
// then filled by the text's own pattern fill): its fills reach the device as fills, not as
// pattern fills of their own.
bool GfxInterpreter::glyphShapeOnly() const {
  return state_->getIgnoreColorOps() && (state_->getRender() & 1);
}

// Shared by all the fill and stroke operators: closes the path if asked, fills, then strokes on
// top, and hands over to finishPath. Hidden content skips the painting but not finishPath, since
// its clip and the end of its path still affect what follows.
void GfxInterpreter::paintPath(bool closeFirst, Paint paint) {
  if (!state_->isCurrentPoint()) return;
  // A lone move has nothing to paint, but a noted clip still has to be applied. The test comes
  // before closeFirst because closing would turn the pending move into a subpath of one point.
  if (state_->getPath()->isPendingOnly()) {
    finishPath();
    return;
  }
  if (closeFirst) state_->closePath();
  if (visible_) {
    const bool evenOdd = paint == Paint::EoFill || paint == Paint::EoFillStroke;
    // A colourant named None marks nothing; a glyph's shape still joins the text clip.
    const bool fillMarks = !state_->getFillColorSpace()->isNonMarking() || glyphShapeOnly();
    const bool strokeMarks = !state_->getStrokeColorSpace()->isNonMarking();
    const bool both = paint == Paint::FillStroke || paint == Paint::EoFillStroke;
    // Brackets the fill and the stroke so that the device can treat them as one operation. The
    // matching end call below depends on the same flag, so the two stay paired even if neither
    // part marks anything.
    if (both) out_->beginFillStroke(state_);
    if (paint != Paint::Stroke && fillMarks) {
      // Pattern colours take their own route, except for a glyph that gives only its shape, which
      // must reach the device as a plain fill.
      if (state_->getFillColorSpace()->getMode() == csPattern && !glyphShapeOnly()) {
        fillWithPattern(evenOdd);
      } else if (evenOdd) {
        out_->eoFill(state_);
      } else {
        out_->fill(state_);
      }
    }
    if (strokeMarks &&
        (paint == Paint::Stroke || paint == Paint::FillStroke || paint == Paint::EoFillStroke)) {
      if (state_->getStrokeColorSpace()->getMode() == csPattern) {
        strokeWithPattern();
      } else {
        out_->stroke(state_);
      }
    }
    if (both) out_->endFillStroke(state_);
  }
  // Comes after the painting, so the path is painted under the old clip and the new one holds only
  // for later content.
  finishPath();
}

// The first argument is true for the operators that close the path before painting: s, b and b*.
void GfxInterpreter::opStroke(PdfObject[], int) { paintPath(false, Paint::Stroke); }
void GfxInterpreter::opCloseStroke(PdfObject[], int) { paintPath(true, Paint::Stroke); }
void GfxInterpreter::opFill(PdfObject[], int) { paintPath(false, Paint::Fill); }
void GfxInterpreter::opEOFill(PdfObject[], int) { paintPath(false, Paint::EoFill); }
void GfxInterpreter::opFillStroke(PdfObject[], int) { paintPath(false, Paint::FillStroke); }
void GfxInterpreter::opEOFillStroke(PdfObject[], int) { paintPath(false, Paint::EoFillStroke); }
void GfxInterpreter::opCloseFillStroke(PdfObject[], int) { paintPath(true, Paint::FillStroke); }
void GfxInterpreter::opCloseEOFillStroke(PdfObject[], int) {
  paintPath(true, Paint::EoFillStroke);
}

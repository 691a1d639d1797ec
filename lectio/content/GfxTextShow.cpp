// Showing one string: characters through the current font, spacing, the text
// position, and the glyphs handed to the device glyph by glyph, string by
// string, or as Type 3 glyph procedures run through the interpreter.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "content/GfxInterpreter.h"
#include "content/GfxOperatorKey_p.h"
#include "content/GfxState.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"
#include "content/font/GfxFont.h"
#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/GlobalSettings.h"
#include "core/Lexer.h"
#include "core/MemStream.h"
#include "core/PdfDict.h"

namespace {

// Room for the Unicode text of one character.
constexpr int kUnicodeRoom = 8;

// One character of a string as the font reads it, with its byte count.
struct NextChar {
  unsigned code = 0, u[kUnicodeRoom];
  int uLen = 0, bytes = 1;
  double dx = 0, dy = 0, ox = 0, oy = 0;
  unsigned char firstByte = 0;
};

NextChar readNextChar(GfxFont* font, const char* p, int left) {
  NextChar c;
  c.firstByte = static_cast<unsigned char>(*p);
  const int n = font->getNextChar(p, left, &c.code, c.u, kUnicodeRoom, &c.uLen, &c.dx, &c.dy,
                                  &c.ox, &c.oy);
  c.bytes = std::min(n <= 0 ? 1 : n, left);  // a font that reads nothing still moves on
  return c;
}

// Calls `each` with every character of the string, in order.
template <typename Each>
void forEachChar(GfxFont* font, const GString* s, Each each) {
  const char* p = s->cstr();
  int left = s->length();
  while (left > 0) {
    const NextChar c = readNextChar(font, p, left);
    each(c);
    p += c.bytes;
    left -= c.bytes;
  }
}

bool isDropped(const GfxFont* font) {
  if (!globalSettings) return false;
  return globalSettings->isDroppedFont(font->baseFontName ? font->baseFontName->cstr() : "");
}

}  // namespace

void GfxInterpreter::showString(GString* s) {
  GfxFont* font = state_->getFont();
  if (isDropped(font)) {
    if (out_->needsCharCount()) out_->incCharCount(s->length());
    return;
  }
  const int render = state_->getRender();
  const bool fills = render == 0 || render == 2 || render == 4 || render == 6;
  const bool strokes = render == 1 || render == 2 || render == 5 || render == 6;
  const bool fillPattern = fills && state_->getFillColorSpace()->getMode() == csPattern;
  const bool strokePattern = strokes && state_->getStrokeColorSpace()->getMode() == csPattern;
  if (fillPattern || strokePattern)
    showInPatterns(font, s, render, fillPattern, strokePattern);
  else
    showGlyphsOnce(font, s);
  operationCount_ += 10 * s->length();
}

// The glyphs of s handed to the device in the render mode in force, the text position
// moved past them.
void GfxInterpreter::showGlyphsOnce(GfxFont* font, GString* s) {
  const bool drawChar = out_->usesDrawChar();
  if (drawChar) out_->beginString(state_, s);
  const double* tm = state_->getTextMat();
  const double riseX = state_->getRise() * tm[2], riseY = state_->getRise() * tm[3];
  auto* type3 = font->fontKind == fontType3 ? dynamic_cast<Gfx8BitFont*>(font) : nullptr;
  if (type3 && out_->interpretsType3Chars()) {
    showType3Glyphs(type3, s, riseX, riseY);
  } else if (drawChar) {
    showGlyphs(font, s, riseX, riseY);
  } else {
    showWhole(font, s);
  }
  if (drawChar) out_->endString(state_);
}

namespace {

// The passes of text painted with a pattern, besides plain render modes.
constexpr int kPatternFillPass = -1;
constexpr int kPatternStrokePass = -2;

}  // namespace

// Text painted with a pattern is shown in passes from the same start, each a part of its
// mode: the fill (with a pattern, through the glyphs gathered as a clip in a saved state;
// else mode 0), then the stroke over it (with a pattern, through an alpha mask of the
// glyphs' strokes; else mode 1), then the clip (mode 7, with a plain stroke mode 5), which
// outlives the saved states.
void GfxInterpreter::showInPatterns(GfxFont* font, GString* s, int render, bool fillPattern,
                                    bool strokePattern) {
  std::vector<int> passes;
  if (render == 0 || render == 2 || render == 4 || render == 6)
    passes.push_back(fillPattern ? kPatternFillPass : 0);
  if (render == 1 || render == 2 || render == 5 || render == 6)
    passes.push_back(strokePattern ? kPatternStrokePass : 1);
  if (render >= 4) {
    if (passes.back() == 1)
      passes.back() = 5;
    else
      passes.push_back(7);
  }
  const double startX = state_->getCurX(), startY = state_->getCurY();
  double endX = startX, endY = startY;
  bool renderChanged = false;
  for (size_t i = 0; i < passes.size(); ++i) {
    state_->shift(startX - state_->getCurX(), startY - state_->getCurY());
    if (passes[i] == kPatternFillPass) {
      fillGlyphsWithPattern(font, s, startX, startY);
    } else if (passes[i] == kPatternStrokePass) {
      strokeGlyphsWithPattern(font, s, startX, startY);
    } else {
      state_->setRender(passes[i]);
      out_->updateRender(state_);
      renderChanged = true;
      showGlyphsOnce(font, s);
    }
    endX = state_->getCurX(), endY = state_->getCurY();
  }
  if (renderChanged) {
    state_->setRender(render);
    out_->updateRender(state_);
  }
  state_->shift(endX - state_->getCurX(), endY - state_->getCurY());
}

// Where the glyphs of s can paint, in user space: the rectangle that spans the text's start
// and end positions, widened on each side by twice the font size along the text matrix's
// axes and by the line width.
void GfxInterpreter::textBox(GfxFont* font, GString* s, double startX, double startY,
                             double box[4]) const {
  const double* tm = state_->getTextMat();
  double endX = startX, endY = startY;
  forEachChar(font, s, [&](const NextChar& c) {
    double tdx, tdy;
    characterAdvance(font, c.dx, c.dy, c.bytes, c.firstByte, &tdx, &tdy);
    endX += tdx * tm[0] + tdy * tm[2];
    endY += tdx * tm[1] + tdy * tm[3];
  });
  const double riseX = state_->getRise() * tm[2], riseY = state_->getRise() * tm[3];
  const double size = state_->getFontSize(), pen = std::fabs(state_->getLineWidth());
  const double padX = 2 * std::max(std::fabs(size * tm[0]), std::fabs(size * tm[2])) + pen;
  const double padY = 2 * std::max(std::fabs(size * tm[1]), std::fabs(size * tm[3])) + pen;
  box[0] = std::min(startX, endX) + riseX - padX, box[1] = std::min(startY, endY) + riseY - padY;
  box[2] = std::max(startX, endX) + riseX + padX, box[3] = std::max(startY, endY) + riseY + padY;
}

// The fill of text in a pattern: the glyphs as a clip (mode 7) in a saved state, filled
// there with the pattern over the text's box.
void GfxInterpreter::fillGlyphsWithPattern(GfxFont* font, GString* s, double startX,
                                           double startY) {
  saveState();
  state_->setRender(7);
  out_->updateRender(state_);
  showGlyphsOnce(font, s);
  out_->saveTextPos(state_);
  out_->endTextObject(state_);
  double box[4];
  textBox(font, s, startX, startY, box);
  state_->clipToRect(box[0], box[1], box[2], box[3]);
  state_->setRender(0);
  out_->updateRender(state_);
  fillTextWithPattern();
  restoreState();
  out_->restoreTextPos(state_);
}

// The stroke of text in a pattern: the glyphs stroked in opaque black into an alpha soft
// mask over the text's box, through which the stroke's pattern then fills that box; the
// mask goes with the saved state.
void GfxInterpreter::strokeGlyphsWithPattern(GfxFont* font, GString* s, double startX,
                                             double startY) {
  double box[4];
  textBox(font, s, startX, startY, box);
  saveState();
  saveState();
  state_->setStrokeColorSpace(std::make_unique<GfxDeviceGrayColorSpace>());
  out_->updateStrokeColorSpace(state_);
  ColorValue black{};
  state_->setStrokeColor(&black);
  out_->updateStrokeColor(state_);
  state_->setStrokeOpacity(1);
  out_->updateStrokeOpacity(state_);
  state_->setBlendMode(gfxBlendNormal);
  out_->updateBlendMode(state_);
  state_->setRender(1);
  out_->updateRender(state_);
  clipToRectangle(box[0], box[1], box[2], box[3]);
  state_->shift(startX - state_->getCurX(), startY - state_->getCurY());
  out_->clearSoftMask(state_);
  out_->endStringOp(state_);
  out_->beginTransparencyGroup(state_, box, nullptr, true, false, true);
  out_->beginStringOp(state_);
  showGlyphsOnce(font, s);
  out_->endStringOp(state_);
  out_->endTransparencyGroup(state_);
  restoreState();
  out_->setSoftMask(state_, box, true, nullptr, &black);
  state_->clipToRect(box[0], box[1], box[2], box[3]);
  if (out_->needsNonText() && state_->getStrokePattern())
    fillPattern(state_->getStrokePattern(), true, false, true);
  restoreState();
  out_->beginStringOp(state_);
}

// The advance of one character in text space, spacing and scaling applied.
void GfxInterpreter::characterAdvance(const GfxFont* font, double dx, double dy, int nBytes,
                                      unsigned char firstByte, double* tdx, double* tdy) const {
  const double size = state_->getFontSize();
  double spacing = state_->getCharSpace();
  if (nBytes == 1 && firstByte == 0x20) spacing += state_->getWordSpace();
  if (font->getWMode() == 1) {
    *tdx = dx * size;
    *tdy = dy * size + spacing;
  } else {
    *tdx = (dx * size + spacing) * state_->getHorizScaling();
    *tdy = dy * size;
  }
}

void GfxInterpreter::showGlyphs(GfxFont* font, GString* s, double riseX, double riseY) {
  const double* tm = state_->getTextMat();
  const double size = state_->getFontSize();
  forEachChar(font, s, [&](const NextChar& c) {
    double tdx, tdy;
    characterAdvance(font, c.dx, c.dy, c.bytes, c.firstByte, &tdx, &tdy);
    const double ox = c.ox * size, oy = c.oy * size;
    const double advX = tdx * tm[0] + tdy * tm[2], advY = tdx * tm[1] + tdy * tm[3];
    out_->drawChar(state_, state_->getCurX() + riseX, state_->getCurY() + riseY, advX, advY,
                   ox * tm[0] + oy * tm[2], ox * tm[1] + oy * tm[3], c.code, c.bytes, c.u,
                   c.uLen);
    state_->shift(advX, advY);
  });
}

void GfxInterpreter::showWhole(GfxFont* font, GString* s) {
  const double* tm = state_->getTextMat();
  const double size = state_->getFontSize();
  int chars = 0, spaces = 0;
  double sdx = 0, sdy = 0;
  forEachChar(font, s, [&](const NextChar& c) {
    sdx += c.dx;
    sdy += c.dy;
    ++chars;
    if (c.bytes == 1 && c.firstByte == 0x20) ++spaces;
  });
  const double charSpace = state_->getCharSpace(), wordSpace = state_->getWordSpace();
  double tdx, tdy;
  if (font->getWMode() == 1) {
    tdx = sdx * size;
    tdy = chars * charSpace + sdy * size + spaces * wordSpace;
  } else {
    tdx = (chars * charSpace + sdx * size + spaces * wordSpace) * state_->getHorizScaling();
    tdy = sdy * size;
  }
  out_->drawString(state_, s);
  state_->shift(tdx * tm[0] + tdy * tm[2], tdx * tm[1] + tdy * tm[3]);
}

void GfxInterpreter::showType3Glyphs(Gfx8BitFont* font, GString* s, double riseX, double riseY) {
  const double* fm = font->fontMatrix;
  forEachChar(font, s, [&](const NextChar& ch) {
    double tdx, tdy;
    characterAdvance(font, ch.dx, ch.dy, ch.bytes, ch.firstByte, &tdx, &tdy);

    // The glyph matrix: font matrix, then the size with the horizontal scaling along the
    // text's own x axis, then text matrix and CTM.
    const double* tm = state_->getTextMat();
    const double* c = state_->getCTM();
    const double size = state_->getFontSize(), hscale = state_->getHorizScaling();
    const double m0 = tm[0] * c[0] + tm[1] * c[2], m1 = tm[0] * c[1] + tm[1] * c[3];
    const double m2 = tm[2] * c[0] + tm[3] * c[2], m3 = tm[2] * c[1] + tm[3] * c[3];
    const double ga = (fm[0] * hscale * m0 + fm[1] * m2) * size;
    const double gb = (fm[0] * hscale * m1 + fm[1] * m3) * size;
    const double gc = (fm[2] * hscale * m0 + fm[3] * m2) * size;
    const double gd = (fm[2] * hscale * m1 + fm[3] * m3) * size;
    const double x = state_->getCurX() + riseX, y = state_->getCurY() + riseY;
    double ge, gf;
    state_->transform(x, y, &ge, &gf);
    const double curX = state_->getCurX(), curY = state_->getCurY();
    const double tm0 = tm[0], tm1 = tm[1], tm2 = tm[2], tm3 = tm[3];

    GfxState* previous = saveStateChain();
    state_->setCTM(ga, gb, gc, gd, ge, gf);
    out_->updateCTM(state_, 1, 0, 0, 1, 0, 0);
    if (!out_->beginType3Char(state_, x, y, tdx * ga + tdy * gc, tdx * gb + tdy * gd, ch.code,
                              ch.u, ch.uLen)) {
      runType3Glyph(font, ch.code);
      out_->endType3Char(state_);
    }
    restoreStateChain(previous);

    state_->moveTo(curX + tdx * tm0 + tdy * tm2, curY + tdx * tm1 + tdy * tm3);
  });
}

// Once per page: nested glyphs and pattern cells have used up their work.
void GfxInterpreter::reportWorkBudget() {
  reportCutOnce(&type3BudgetReported_,
                "Too much work in Type 3 glyphs or pattern cells - the rest skipped");
}

// Runs the glyph procedure of code with the font's resources in front of the chain.
std::shared_ptr<const std::string> GfxInterpreter::keptType3Procedure(PdfObject* raw) {
  if (!raw->isRef()) return nullptr;
  if (auto kept = type3Procedures_.Find(raw->getRefNum(), raw->getRefGen())) return kept;
  if (type3Procedures_.Refused(raw->getRefNum(), raw->getRefGen())) return nullptr;
  ScopedObject proc;
  raw->fetch(xref_, proc.out());
  if (!proc->isStream()) return nullptr;
  return type3Procedures_.Load(raw->getRefNum(), raw->getRefGen(), proc->getStream());
}

void GfxInterpreter::runType3Glyph(Gfx8BitFont* font, unsigned code) {
  ScopedObject raw;
  font->getGlyphProcRaw(static_cast<int>(code & 0xff), raw.out());
  const std::shared_ptr<const std::string> kept = keptType3Procedure(raw.get());
  if (!kept) {
    ScopedObject proc;
    raw->fetch(xref_, proc.out());
    if (!proc->isStream()) {
      reportError(errSyntaxError, position(), "Missing or bad Type3 CharProc entry");
      return;
    }
  }
  // Glyphs whose procedures show text in Type 3 fonts again multiply their
  // work with every level; a page gets a budget of it.
  if (type3WorkSpent()) {
    reportWorkBudget();
    return;
  }
  PdfDict* resources = font->getGlyphResources();
  if (resources) pushResources(resources);
  const Type3Run enclosing = type3Run_;
  type3Run_ = {nesting_ + 1, resources ? resources_ : nullptr, true, 0, true};
  ++type3Depth_;
  if (raw->isRef() && !isContentLoop(*raw.get())) {
    runType3Procedure(raw.get(), kept);
  } else {
    display(raw.get());
  }
  --type3Depth_;
  if (type3Run_.plain && type3Run_.stencils == 1) out_->type3CharPaintedOneMask(state_);
  if (type3Run_.filledOnly) out_->type3CharFilledOnly(state_);
  type3Run_ = enclosing;
  // Saves the procedure left open may hold fonts of its resources: they are restored (and
  // the device told) while those fonts still exist.
  while (state_->hasSaves()) restoreState();
  if (resources) popResources();
}

void GfxInterpreter::runType3Procedure(PdfObject* raw,
                                       const std::shared_ptr<const std::string>& kept) {
  const int num = raw->getRefNum(), gen = raw->getRefGen();
  ContentRun run;
  PdfObject running;
  if (const auto recording = type3Procedures_.FindRecording(num, gen)) {
    run.replay = recording.get();
    raw->copy(&running);
    runNested(raw, &running, nullptr, &run);
    return;
  }
  std::unique_ptr<Type3ProcedureCache::Recording> recording;
  if (type3Procedures_.WantsRecording(num, gen)) {
    recording = std::make_unique<Type3ProcedureCache::Recording>();
    run.record = recording.get();
  }
  if (kept) {
    PdfObject noDict;
    raw->copy(&running);
    noDict.initNull();
    runNested(raw, &running,
              new PdfLexer(xref_, new MemStream(kept->data(), 0, unsigned(kept->size()), &noDict)),
              &run);
  } else {
    display(raw, &run);
  }
  if (!recording) return;
  // Kept only when read whole: a run cut short recorded part of the procedure.
  size_t fileBytes = 0;
  ScopedObject proc, length;
  if (raw->fetch(xref_, proc.out())->isStream() &&
      proc->getStream()->getDict()->lookup("Length", length.out())->isInt() && length->getInt() > 0)
    fileBytes = size_t(length->getInt());
  if (run.ended && run.record)
    type3Procedures_.KeepRecording(num, gen, std::move(recording), fileBytes);
  else
    type3Procedures_.KeepRecording(num, gen, nullptr, 0);
}

void GfxInterpreter::noteType3Operator(const char* name) {
  static constexpr uint32_t kPlain[] = {
      gfxOperatorKey("d0"), gfxOperatorKey("d1"), gfxOperatorKey("q"), gfxOperatorKey("Q"),
      gfxOperatorKey("cm"), gfxOperatorKey("BI"), gfxOperatorKey("Do")};
  // No colour (d0 glyphs), clip, stroke, image, text, marked content or graphics state
  // parameters: what the fills paint then follows from the paths and the text's colour.
  static constexpr uint32_t kFilledOnly[] = {
      gfxOperatorKey("d1"), gfxOperatorKey("q"), gfxOperatorKey("Q"),  gfxOperatorKey("cm"),
      gfxOperatorKey("m"),  gfxOperatorKey("l"), gfxOperatorKey("c"),  gfxOperatorKey("v"),
      gfxOperatorKey("y"),  gfxOperatorKey("h"), gfxOperatorKey("re"), gfxOperatorKey("n"),
      gfxOperatorKey("f"),  gfxOperatorKey("F"), gfxOperatorKey("f*"), gfxOperatorKey("w"),
      gfxOperatorKey("J"),  gfxOperatorKey("j"), gfxOperatorKey("M"),  gfxOperatorKey("d"),
      gfxOperatorKey("i"),  gfxOperatorKey("ri")};
  const uint32_t key = gfxOperatorKey(name);
  auto among = [key](const uint32_t* first, const uint32_t* last) {
    return key != 0 && std::find(first, last, key) != last;
  };
  // Operators of content the procedure runs (a form) are not the procedure's own.
  const bool own = nesting_ == type3Run_.nesting;
  if (type3Run_.plain) type3Run_.plain = own && among(std::begin(kPlain), std::end(kPlain));
  if (type3Run_.filledOnly)
    type3Run_.filledOnly = own && among(std::begin(kFilledOnly), std::end(kFilledOnly));
}

// An XObject name found elsewhere than in the font's resources would depend on where the
// glyph is shown.
void GfxInterpreter::noteType3XObject(const char* name, bool image) {
  if (!type3Run_.plain) return;
  GfxResourceScope* own = type3Run_.scope;
  PdfObject* xObjects = own && own == resources_ ? own->getXObjects() : nullptr;
  ScopedObject found;
  if (image && xObjects && xObjects->isDict()) xObjects->getDict()->lookupRaw(name, found.out());
  type3Run_.plain = !found->isNull();
}

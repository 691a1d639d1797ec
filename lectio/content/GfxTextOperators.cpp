// The text operators: text objects, text state, positioning and the four
// showing operators, and the Type 3 glyph metrics operators.
#include <cstdio>

#include <tessel/LocaleFreeText.h>

#include "content/GfxInterpreter.h"
#include "content/GfxState.h"
#include "content/ScopedObject.h"
#include "content/font/GfxFont.h"
#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/PdfArray.h"

// ---- Text objects and text state

void GfxInterpreter::opBeginText(PdfObject[], int) {
  // The matrix must come first, because textMoveTo() computes the current point through it.
  state_->setTextMat(1, 0, 0, 1, 0, 0);
  state_->textMoveTo(0, 0);
  out_->updateTextMat(state_);
  out_->updateTextPos(state_);
  // The device hears of font changes lazily: startShowing() passes them on once, before the next
  // string.
  fontChanged_ = true;
}

void GfxInterpreter::opEndText(PdfObject[], int) { out_->endTextObject(state_); }

void GfxInterpreter::opSetCharSpacing(PdfObject args[], int) {
  state_->setCharSpace(args[0].getNum());
  out_->updateCharSpace(state_);
}

void GfxInterpreter::opSetWordSpacing(PdfObject args[], int) {
  state_->setWordSpace(args[0].getNum());
  out_->updateWordSpace(state_);
}

void GfxInterpreter::opSetHorizScaling(PdfObject args[], int) {
  // The operand is a percentage and the state holds a factor, so 50 becomes 0.5.
  state_->setHorizScaling(args[0].getNum() * 0.01);
  out_->updateHorizScaling(state_);
  fontChanged_ = true;
}

void GfxInterpreter::opSetTextLeading(PdfObject args[], int) {
  state_->setLeading(args[0].getNum());
}

void GfxInterpreter::opSetFont(PdfObject args[], int) {
  GfxFont* font = nullptr;
  // Searches from the current resource scope outwards and stops at the first hit, so an inner font
  // hides an outer one with the same tag.
  for (GfxResourceScope* scope = resources_; scope && !font; scope = scope->getNext()) {
    if (scope->getFonts()) font = scope->getFonts()->lookup(args[0].getName());
  }
  if (!font) reportError(errSyntaxError, -1, "Unknown font tag '{0:s}'", args[0].getName());
  // An unknown tag still gets here with null and clears the font. Later showing operators then
  // report an error instead of drawing with the previous font.
  selectFont(font, args[1].getNum());
}

void GfxInterpreter::selectFont(GfxFont* font, double size) {
  if (!font) {
    state_->setFont(nullptr, 0);
    return;
  }
  if (printCommands_) {
    printf("  font: tag=%s name='%s' %s\n", font->resourceName ? font->resourceName->cstr() : "",
           font->baseFontName ? font->baseFontName->cstr() : "???",
           NSLocaleFree::FormatGeneral(size).c_str());
    fflush(stdout);
  }
  state_->setFont(font, size);
  fontChanged_ = true;
}

void GfxInterpreter::opSetTextRender(PdfObject args[], int) {
  state_->setRender(args[0].getInt());
  out_->updateRender(state_);
}

void GfxInterpreter::opSetTextRise(PdfObject args[], int) {
  state_->setRise(args[0].getNum());
  out_->updateRise(state_);
}

// ---- Positioning

void GfxInterpreter::opTextMove(PdfObject args[], int) {
  // The offset counts from the start of the current line, not from where the last glyph ended.
  // With a line start of 0, 700, operands 0 and -14 lead to 0, 686 however long the line was.
  state_->textMoveTo(state_->getLineX() + args[0].getNum(),
                     state_->getLineY() + args[1].getNum());
  out_->updateTextPos(state_);
}

void GfxInterpreter::opTextMoveSet(PdfObject args[], int numArgs) {
  // The sign flips because leading counts downwards: a move of -14 stores 14, and nextLine() then
  // steps down by the same amount.
  state_->setLeading(-args[1].getNum());
  opTextMove(args, numArgs);
}

void GfxInterpreter::opSetTextMatrix(PdfObject args[], int) {
  state_->setTextMat(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                     args[4].getNum(), args[5].getNum());
  // Resets the line start as well, so the new matrix alone decides where text begins.
  state_->textMoveTo(0, 0);
  out_->updateTextMat(state_);
  out_->updateTextPos(state_);
  fontChanged_ = true;
}

// Changes the state only; each caller follows it with updateTextPos() to tell the device.
void GfxInterpreter::nextLine() {
  state_->textMoveTo(state_->getLineX(), state_->getLineY() - state_->getLeading());
}

void GfxInterpreter::opTextNextLine(PdfObject[], int) {
  nextLine();
  out_->updateTextPos(state_);
}

// ---- Showing

// The common start of a showing operator: false when there is no font.
bool GfxInterpreter::startShowing(const char* noFontMessage) {
  if (!state_->getFont()) {
    reportError(errSyntaxError, position(), noFontMessage);
    return false;
  }
  // Several font, matrix or scaling changes in a row cost the device a single update.
  if (fontChanged_) {
    out_->updateFont(state_);
    fontChanged_ = false;
  }
  return true;
}

// A string shown while optional content is on, or counted while it is off.
void GfxInterpreter::showOrCount(GString* s) {
  if (visible_) {
    showString(s);
  } else if (out_->needsCharCount()) {
    out_->incCharCount(s->length());
  }
}

void GfxInterpreter::opShowText(PdfObject args[], int) {
  if (!startShowing("No font in show")) return;
  if (visible_) out_->beginStringOp(state_);
  showOrCount(args[0].getString());
  if (visible_) out_->endStringOp(state_);
}

void GfxInterpreter::opMoveShowText(PdfObject args[], int) {
  // Checked before the line advances, so without a font the position stays as it was.
  if (!startShowing("No font in move/show")) return;
  nextLine();
  out_->updateTextPos(state_);
  if (visible_) out_->beginStringOp(state_);
  showOrCount(args[0].getString());
  if (visible_) out_->endStringOp(state_);
}

void GfxInterpreter::opMoveSetShowText(PdfObject args[], int) {
  if (!startShowing("No font in move/set/show")) return;
  // Both spacings stay in the state after this string and apply to later ones too.
  state_->setWordSpace(args[0].getNum());
  state_->setCharSpace(args[1].getNum());
  nextLine();
  out_->updateWordSpace(state_);
  out_->updateCharSpace(state_);
  out_->updateTextPos(state_);
  if (visible_) out_->beginStringOp(state_);
  showOrCount(args[2].getString());
  if (visible_) out_->endStringOp(state_);
}

void GfxInterpreter::opShowSpaceText(PdfObject args[], int) {
  if (!startShowing("No font in show/space")) return;
  const bool vertical = state_->getFont()->getWMode() == 1;
  if (visible_) out_->beginStringOp(state_);
  PdfArray* array = args[0].getArray();
  for (int i = 0; i < array->count(); ++i) {
    ScopedObject element;
    array->get(i, element.out());
    if (element->isNum()) {
      // Adjustments only matter to drawn text, so hidden content leaves the current point alone.
      if (!visible_) continue;
      const double n = element->getNum();
      // Numbers are thousandths of the font size, and positive ones move back against the writing
      // direction. At size 12 with scaling 0.5, -250 moves 1.5 to the right. Vertical text shifts
      // in y and ignores horizontal scaling.
      if (vertical) {
        state_->textShift(0, -n * 0.001 * state_->getFontSize());
      } else {
        state_->textShift(-n * 0.001 * state_->getFontSize() * state_->getHorizScaling(), 0);
      }
      out_->updateTextShift(state_, n);
    } else if (element->isString()) {
      showOrCount(element->getString());
    } else {
      // A bad element is reported and skipped; the rest of the array is still shown.
      reportError(errSyntaxError, position(),
                  "Element of show/space array must be number or string");
    }
  }
  if (visible_) out_->endStringOp(state_);
}

// ---- Type 3 glyph metrics

void GfxInterpreter::opSetCharWidth(PdfObject args[], int) {
  out_->type3D0(state_, args[0].getNum(), args[1].getNum());
}

void GfxInterpreter::opSetCacheDevice(PdfObject args[], int) {
  // Set before the device call, so the device already sees the flag in the state. save() copies it
  // upwards, while restore() returns to the value of the state below.
  state_->setIgnoreColorOps(true);
  out_->type3D1(state_, args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                args[4].getNum(), args[5].getNum());
}

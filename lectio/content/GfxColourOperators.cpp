// The colour operators and the frame of the shading operator.
#include <memory>
#include <utility>

#include "content/GfxInterpreter.h"
#include "content/GfxState.h"
#include "content/ScopedObject.h"
#include "content/colour/GfxColorSpace.h"
#include "content/shading/GfxPattern.h"
#include "content/shading/GfxShading.h"
#include "core/ErrorReport.h"

// While an uncoloured glyph or tiling pattern runs, colour comes from outside.
bool GfxInterpreter::ignoringColour(const char* what) {
  // Callers return at once on true, so an ignored operator leaves the state and the output device
  // untouched.
  if (!state_->getIgnoreColorOps()) return false;
  reportError(errSyntaxWarning, position(),
              "Ignoring {0:s} setting in uncolored Type 3 char or tiling pattern", what);
  return true;
}

// g, rg, k and their stroke forms: mode is the device space the operands are in.
void GfxInterpreter::setDeviceColour(bool stroke, PdfObject args[], int numArgs, int mode) {
  if (ignoringColour("color")) return;
  ColorValue colour{};
  for (int i = 0; i < numArgs; ++i) colour.c[i] = dblToCol(args[i].getNum());
  // A pattern left from an earlier scn would otherwise stay set beside the new plain colour.
  setPattern(stroke, nullptr);
  installColour(stroke, GfxColorSpace::create(static_cast<GfxColorSpaceMode>(mode)), colour);
}

// Sets the space, then the colour, telling the output device after each.
void GfxInterpreter::installColour(bool stroke, std::unique_ptr<GfxColorSpace> space,
                                   const ColorValue& colour) {
  // The space goes in before the colour because the components only have meaning in that space.
  // The device is told after each step, so it reads a state that already holds the new value.
  if (stroke) {
    state_->setStrokeColorSpace(std::move(space));
    out_->updateStrokeColorSpace(state_);
    state_->setStrokeColor(&colour);
    out_->updateStrokeColor(state_);
  } else {
    state_->setFillColorSpace(std::move(space));
    out_->updateFillColorSpace(state_);
    state_->setFillColor(&colour);
    out_->updateFillColor(state_);
  }
}

// The six device operators differ only in the stroke flag and the space; n is both the operand
// count and the number of components filled.
void GfxInterpreter::opSetFillGray(PdfObject args[], int n) {
  setDeviceColour(false, args, n, csDeviceGray);
}
void GfxInterpreter::opSetStrokeGray(PdfObject args[], int n) {
  setDeviceColour(true, args, n, csDeviceGray);
}
void GfxInterpreter::opSetFillRGBColor(PdfObject args[], int n) {
  setDeviceColour(false, args, n, csDeviceRGB);
}
void GfxInterpreter::opSetStrokeRGBColor(PdfObject args[], int n) {
  setDeviceColour(true, args, n, csDeviceRGB);
}
void GfxInterpreter::opSetFillCMYKColor(PdfObject args[], int n) {
  setDeviceColour(false, args, n, csDeviceCMYK);
}
void GfxInterpreter::opSetStrokeCMYKColor(PdfObject args[], int n) {
  setDeviceColour(true, args, n, csDeviceCMYK);
}

void GfxInterpreter::setColourSpace(bool stroke, PdfObject* arg) {
  if (ignoringColour("color space")) return;
  if (stroke) {
    state_->setStrokePattern(nullptr);
  } else {
    state_->setFillPattern(nullptr);
  }
  const char* name = arg->getName();
  ScopedObject found;
  PdfObject* spaceObj = arg;
  // The three device names skip the resource lookup, so a resource of the same name cannot
  // redefine them. Any other name is looked up first, and if nothing is found the name operand
  // itself goes to the parser.
  if (!arg->isName("DeviceGray") && !arg->isName("DeviceRGB") && !arg->isName("DeviceCMYK") &&
      lookupResource(&GfxResourceScope::getColorSpaces, name, found.out(), true)) {
    spaceObj = found.get();
  }
  std::unique_ptr<GfxColorSpace> space = GfxColorSpace::parse(spaceObj);
  // On failure the old space and colour stay, but the pattern has already been cleared above.
  if (!space) {
    reportError(errSyntaxError, position(),
                stroke ? "Bad color space (stroke)" : "Bad color space (fill)");
    return;
  }
  ColorValue colour{};
  // Selecting a space also resets the colour to that space's default. It has to be read before the
  // move below, which leaves space null.
  space->getDefaultColor(&colour);
  installColour(stroke, std::move(space), colour);
}

void GfxInterpreter::opSetFillColorSpace(PdfObject args[], int) { setColourSpace(false, args); }
void GfxInterpreter::opSetStrokeColorSpace(PdfObject args[], int) { setColourSpace(true, args); }

// Null clears the pattern. The output device is not told of the change here.
void GfxInterpreter::setPattern(bool stroke, std::unique_ptr<GfxPattern> pattern) {
  if (stroke) {
    state_->setStrokePattern(std::move(pattern));
  } else {
    state_->setFillPattern(std::move(pattern));
  }
}

// For a new colour in the current space; unlike installColour it neither replaces the space nor
// announces one to the device.
void GfxInterpreter::updateColour(bool stroke, const ColorValue& colour) {
  if (stroke) {
    state_->setStrokeColor(&colour);
    out_->updateStrokeColor(state_);
  } else {
    state_->setFillColor(&colour);
    out_->updateFillColor(state_);
  }
}

namespace {

// Operands that are not numbers give their component no value.
void readComponents(const PdfObject args[], int count, ColorValue* colour) {
  // Two limits apply: the operands given and the capacity of the component array, so surplus
  // operands are dropped.
  for (int i = 0; i < count && i < gfxColorMaxComps; ++i) {
    if (args[i].isNum()) colour->c[i] = dblToCol(args[i].getNum());
  }
}

}  // namespace

// sc, SC, and scn, SCN (patternAware).
void GfxInterpreter::setColour(bool stroke, PdfObject args[], int numArgs, bool patternAware) {
  // SC alone does not look at the flag.
  if ((!stroke || patternAware) && ignoringColour("color")) return;
  GfxColorSpace* space = stroke ? state_->getStrokeColorSpace() : state_->getFillColorSpace();
  const char* op = stroke ? (patternAware ? "SCN" : "SC") : (patternAware ? "scn" : "sc");
  // This mode test is what makes the downcast to GfxPatternColorSpace valid.
  if (patternAware && space->getMode() == csPattern) {
    setPatternColour(stroke, static_cast<GfxPatternColorSpace*>(space), args, numArgs, op);
    return;
  }
  // Checked before anything is changed: two operands in a three-component space are reported, and
  // the old colour and pattern stay.
  if (numArgs != space->getNComps()) {
    reportError(errSyntaxError, position(), "Incorrect number of arguments in '{0:s}' command", op);
    return;
  }
  setPattern(stroke, nullptr);
  // Starts from a copy of the current colour so that a component with a non-numeric operand keeps
  // its value. With (0, 0.5, 0) current, the operands 0.2, a name and 0.6 give (0.2, 0.5, 0.6).
  ColorValue colour = stroke ? *state_->getStrokeColor() : *state_->getFillColor();
  readComponents(args, numArgs, &colour);
  updateColour(stroke, colour);
}

// scn, SCN in a pattern space: the pattern's name, after the colour of an uncoloured
// pattern in the underlying space.
void GfxInterpreter::setPatternColour(bool stroke, GfxPatternColorSpace* space, PdfObject args[],
                                      int numArgs, const char* op) {
  // The zero test guards the index numArgs - 1.
  if (numArgs == 0 || !args[numArgs - 1].isName()) {
    reportError(errSyntaxError, position(), "Invalid arguments in '{0:s}' command", op);
    return;
  }
  if (numArgs > 1) {
    const GfxColorSpace* under = space->getUnder();
    // The last operand is the name, so it is not counted: 0.1 0.5 0.9 /P1 scn has four operands
    // and needs an underlying space of three components. A pattern space without an underlying
    // space accepts the name alone.
    if (!under || numArgs - 1 != under->getNComps()) {
      reportError(errSyntaxError, position(), "Incorrect number of arguments in '{0:s}' command",
                  op);
      return;
    }
    ColorValue colour = stroke ? *state_->getStrokeColor() : *state_->getFillColor();
    readComponents(args, numArgs - 1, &colour);
    updateColour(stroke, colour);
  }
  std::unique_ptr<GfxPattern> pattern = findPattern(args[numArgs - 1].getName());
  // A pattern that cannot be found leaves the previous one in place, though colour operands
  // handled above have already taken effect.
  if (pattern) setPattern(stroke, std::move(pattern));
}

void GfxInterpreter::opSetFillColor(PdfObject args[], int n) { setColour(false, args, n, false); }
void GfxInterpreter::opSetStrokeColor(PdfObject args[], int n) { setColour(true, args, n, false); }
void GfxInterpreter::opSetFillColorN(PdfObject args[], int n) { setColour(false, args, n, true); }
void GfxInterpreter::opSetStrokeColorN(PdfObject args[], int n) { setColour(true, args, n, true); }

void GfxInterpreter::opShFill(PdfObject args[], int) {
  if (state_->getIgnoreColorOps()) {
    reportError(errSyntaxWarning, position(),
                "Ignoring shaded fill in uncolored Type 3 char or tiling pattern");
    return;
  }
  // Tested before the lookup, so a device that wants only text, or content that is hidden, costs
  // no shading parse.
  if (!out_->needsNonText() || !visible_) return;
  std::unique_ptr<GfxShading> shading = findShading(args[0].getName());
  if (!shading) return;
  // Saving and restoring bracket the painting, so state changes made by paintShadingFrame do not
  // reach the operators that follow. Any exit added between the two calls would have to restore as
  // well.
  GfxState* previous = saveStateChain();
  paintShadingFrame(shading.get());
  restoreStateChain(previous);
}

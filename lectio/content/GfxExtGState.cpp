// The gs operator: named parameter sets from the ExtGState resources.
#include <cstdio>
#include <memory>
#include <utility>

#include "content/GfxInterpreter.h"
#include "content/GfxState.h"
#include "content/ScopedObject.h"
#include "content/function/Function.h"
#include "core/ErrorReport.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"

namespace {

// Bounds an opacity to 0 to 1 for both "ca" and "CA": 1.7 becomes 1 and -0.2 becomes 0.
double clampUnit(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The two names that stand for no transfer function at all. Both the state's own "TR" or "TR2"
// entry and a soft mask's "TR" are tested with it before anything is parsed.
bool isDefaultTransfer(const PdfObject& obj) {
  return obj.isName("Default") || obj.isName("Identity");
}

}  // namespace

// Looks the name up, checks that it gave a dictionary and passes that to applyExtGState. An
// unknown name or a wrong type is reported, and the graphics state stays as it was.
void GfxInterpreter::opSetExtGState(PdfObject args[], int) {
  const char* name = args[0].getName();
  // Holds the dictionary until the operator ends; the apply methods work on the plain pointer
  // taken from it.
  ScopedObject obj;
  if (!lookupResource(&GfxResourceScope::getExtGStates, name, obj.out(), true)) {
    reportError(errSyntaxError, -1, "ExtGState '{0:s}' is unknown", name);
    return;
  }
  if (!obj->isDict()) {
    reportError(errSyntaxError, position(), "ExtGState '{0:s}' is wrong type", name);
    return;
  }
  if (printCommands_) {
    printf("  gfx state dict: ");
    obj->print(stdout);
    printf("\n");
    fflush(stdout);
  }
  applyExtGState(obj->getDict());
}

// The entries apply in one fixed order, each group in its own step.
void GfxInterpreter::applyExtGState(PdfDict* dict) {
  // Each step checks an entry's type, changes state_ and then notifies out_. An entry that is
  // absent or of the wrong type leaves its parameter at the current value.
  applyLineEntries(dict);
  applyFontEntry(dict);
  applyBlendEntries(dict);
  applyOverprintEntries(dict);
  ScopedObject v;
  if (dict->lookup("SA", v.out())->isBool()) {
    state_->setStrokeAdjust(v->getBool());
    out_->updateStrokeAdjust(state_);
  }
  // "TR2" has precedence. When it is present the second lookup is not made, so v still holds
  // "TR2"; when it is null, v is refilled from "TR".
  if (!dict->lookup("TR2", v.out())->isNull() || !dict->lookup("TR", v.out())->isNull()) {
    applyTransfer(v.get());
  }
  // This comes last since applySoftMask can run the mask's group at once, and that run starts from
  // the state the earlier entries have left.
  if (!dict->lookup("SMask", v.out())->isNull()) applySoftMaskEntry(v.get());
}

// Line width, cap, join, miter limit, dash, flatness and rendering intent.
void GfxInterpreter::applyLineEntries(PdfDict* dict) {
  ScopedObject v;
  if (dict->lookup("LW", v.out())->isNum()) {
    state_->setLineWidth(v->getNum());
    out_->updateLineWidth(state_);
  }
  if (dict->lookup("LC", v.out())->isInt()) {
    state_->setLineCap(v->getInt());
    out_->updateLineCap(state_);
  }
  if (dict->lookup("LJ", v.out())->isInt()) {
    state_->setLineJoin(v->getInt());
    out_->updateLineJoin(state_);
  }
  if (dict->lookup("ML", v.out())->isNum()) {
    state_->setMiterLimit(v->getNum());
    out_->updateMiterLimit(state_);
  }
  // The entry is a pair of dash lengths and phase, such as [[3 2] 0]. A pair with the wrong
  // element types is passed over without a report.
  if (dict->lookup("D", v.out())->isArray() && v->getArray()->count() == 2) {
    ScopedObject lengths, phase;
    v->getArray()->get(0, lengths.out());
    v->getArray()->get(1, phase.out());
    if (lengths->isArray() && phase->isNum()) setLineDash(lengths.get(), phase->getNum());
  }
  if (dict->lookup("FL", v.out())->isNum()) {
    state_->setFlatness(v->getNum());
    out_->updateFlatness(state_);
  }
  if (dict->lookup("RI", v.out())->isName()) setRenderingIntent(v->getName());
}

// "Font": an indirect font dictionary and a size.
void GfxInterpreter::applyFontEntry(PdfDict* dict) {
  ScopedObject v;
  if (!dict->lookup("Font", v.out())->isArray() || v->getArray()->count() != 2) return;
  ScopedObject ref, size;
  // The raw element is needed because findFontByRef takes the reference itself; get, used for the
  // size, would resolve it to the font dictionary.
  v->getArray()->getRaw(0, ref.out());
  v->getArray()->get(1, size.out());
  if (ref->isRef() && size->isNum()) selectFont(findFontByRef(ref->getRef()), size->getNum());
}

// Blend mode and the fill and stroke opacities.
void GfxInterpreter::applyBlendEntries(PdfDict* dict) {
  ScopedObject v;
  // A mode that does not parse is reported and the current one stays in force; the normal mode set
  // here is only a starting value for the parser.
  if (!dict->lookup("BM", v.out())->isNull()) {
    GfxBlendMode mode = gfxBlendNormal;
    if (GfxState::parseBlendMode(v.get(), &mode)) {
      state_->setBlendMode(mode);
      out_->updateBlendMode(state_);
    } else {
      reportError(errSyntaxError, position(), "Invalid blend mode in ExtGState");
    }
  }
  if (dict->lookup("ca", v.out())->isNum()) {
    state_->setFillOpacity(clampUnit(v->getNum()));
    out_->updateFillOpacity(state_);
  }
  if (dict->lookup("CA", v.out())->isNum()) {
    state_->setStrokeOpacity(clampUnit(v->getNum()));
    out_->updateStrokeOpacity(state_);
  }
}

// "OP" sets the fill's overprint too when "op" is absent.
void GfxInterpreter::applyOverprintEntries(PdfDict* dict) {
  ScopedObject v, fillOverprint;
  // Read before "OP", which needs to know whether the fill has a value of its own. An "op" that is
  // not a boolean counts as absent.
  const bool hasFillOverprint = dict->lookup("op", fillOverprint.out())->isBool();
  if (hasFillOverprint && !ignoringColour("overprint")) {
    state_->setFillOverprint(fillOverprint->getBool());
    out_->updateFillOverprint(state_);
  }
  if (dict->lookup("OP", v.out())->isBool() && !ignoringColour("overprint")) {
    state_->setStrokeOverprint(v->getBool());
    out_->updateStrokeOverprint(state_);
    // With only "OP true" both fill and stroke overprint; with "OP true" and "op false" the stroke
    // does and the fill does not.
    if (!hasFillOverprint) {
      state_->setFillOverprint(v->getBool());
      out_->updateFillOverprint(state_);
    }
  }
  if (dict->lookup("OPM", v.out())->isInt() && !ignoringColour("overprint")) {
    state_->setOverprintMode(v->getInt());
    out_->updateOverprintMode(state_);
  }
}

// Collects the functions in a local array and hands them to the state only at the end, so every
// early return leaves the previous transfer functions in place.
void GfxInterpreter::applyTransfer(PdfObject* obj) {
  if (ignoringColour("transfer function")) return;
  std::unique_ptr<Function> functions[4];
  if (isDefaultTransfer(*obj)) {
    // All four become none.
  } else if (obj->isArray()) {
    if (obj->getArray()->count() != 4) {
      reportError(errSyntaxError, position(), "Invalid transfer function in ExtGState");
      return;
    }
    // An array must give four usable functions. If the third fails to parse, the two already built
    // are released with the local array and nothing is set.
    for (int i = 0; i < 4; ++i) {
      ScopedObject element;
      obj->getArray()->get(i, element.out());
      functions[i] = Function::parse(element.get(), 1, 1);
      if (!functions[i]) return;
    }
  } else if (obj->isName() || obj->isDict() || obj->isStream()) {
    // A single function fills the first slot only; the other three stay null.
    functions[0] = Function::parse(obj, 1, 1);
    if (!functions[0]) return;
  } else {
    reportError(errSyntaxError, position(), "Invalid transfer function in ExtGState");
    return;
  }
  state_->setTransferFunctions(functions);
  out_->updateTransfer(state_);
}

// "None" removes the current mask. A dictionary is checked and unpacked here, then applySoftMask
// runs its group and sets the result on the device.
void GfxInterpreter::applySoftMaskEntry(PdfObject* obj) {
  if (obj->isName("None")) {
    out_->clearSoftMask(state_);
    return;
  }
  if (!obj->isDict()) {
    reportError(errSyntaxError, position(), "Invalid soft mask in ExtGState");
    return;
  }
  PdfDict* mask = obj->getDict();
  ScopedObject v;
  bool alpha = false;
  if (mask->lookup("S", v.out())->isName("Alpha")) {
    alpha = true;
  } else if (!v->isName("Luminosity")) {
    // Reported but not fatal: alpha stays false, so the mask is handled as a luminosity mask.
    reportError(errSyntaxError, position(), "Missing S (subtype) entry in soft mask");
  }
  std::unique_ptr<Function> transfer;
  if (!mask->lookup("TR", v.out())->isNull() && !isDefaultTransfer(*v.get())) {
    transfer = Function::parse(v.get(), 1, 1);
    // A function that fails to parse costs only the function; the mask is still applied, with a
    // null transfer.
    if (!transfer) {
      reportError(errSyntaxError, position(),
                  "Invalid transfer function in soft mask in ExtGState");
    }
  }
  ScopedObject backdrop, group, groupRef, groupDict;
  mask->lookup("BC", backdrop.out());
  // The order of the tests matters: the group's dictionary may be read only once "G" is known to
  // be a stream.
  if (!mask->lookup("G", group.out())->isStream() ||
      !group->getStream()->getDict()->lookup("Group", groupDict.out())->isDict()) {
    reportError(errSyntaxError, position(), "Invalid soft mask in ExtGState - missing group");
    return;
  }
  const bool knockout = groupDict->getDict()->lookup("K", v.out())->isBool() && v->getBool();
  // Fetched a second time in stored form, because runForm displays by reference when there is one.
  mask->lookupRaw("G", groupRef.out());
  applySoftMask(group.get(), groupRef.get(), alpha, knockout, transfer.get(), backdrop.get());
}

/*
 * Reads annotation dictionaries into plain state and draws them from it. The constructor takes the
 * rectangle, flags, border, appearance and optional-content entry in one pass, and draw() then
 * decides from those stored values whether to hand the appearance to the interpreter.
 * AnnotationList runs that constructor over a page's array and keeps the annotations that report
 * themselves usable. Appearances are generated only on request, so generateMissingAppearances()
 * has to run before drawing for its results to show.
 */
#include "document/PdfAnnotation.h"

#include "content/GfxInterpreter.h"
#include "document/InteractiveForm.h"
#include "content/ScopedObject.h"
#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "document/OptionalContentConfig.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"

namespace {

// Bit masks tested against the "F" value: flags of 36 (4 + 32) print but stay off the screen.
constexpr int kFlagHidden = 2;
constexpr int kFlagPrint = 4;
constexpr int kFlagNoView = 32;

// An element that is no number yields the fallback, so one bad entry does not reject the whole
// array.
double numberOr(PdfArray* array, int i, double fallback) {
  ScopedObject element;
  return array->get(i, element.out())->isNum() ? element->getNum() : fallback;
}

void readDash(PdfArray* array, std::vector<double>* dash) {
  dash->clear();
  for (int i = 0; i < array->count(); ++i) dash->push_back(numberOr(array, i, 1));
}

}  // namespace

PdfAnnotation::PdfAnnotation(PdfDocument* doc, PdfDict* dict, PdfRef ref)
    : doc_(doc), xref_(doc->getXRef()), ref_(ref) {
  // readAppearance() may return without storing anything, so the object must already hold null.
  appearance_.initNull();
  ScopedObject value;
  if (dict->lookup("Subtype", value.out())->isName()) type_ = new GString(value->getName());

  if (dict->lookup("Rect", value.out())->isArray() && value->getArray()->count() == 4) {
    PdfArray* rect = value->getArray();
    double a = numberOr(rect, 0, 0), b = numberOr(rect, 1, 0);
    double c = numberOr(rect, 2, 0), d = numberOr(rect, 3, 0);
    // The corners may come in either order: [200 300 100 50] becomes x 100 to 200 and y 50 to 300.
    x1_ = a < c ? a : c;
    x2_ = a < c ? c : a;
    y1_ = b < d ? b : d;
    y2_ = b < d ? d : b;
  } else {
    reportError(errSyntaxError, -1, "Bad bounding box for annotation");
    ok_ = false;
  }
  // Without an integer "F" the flags are 0, which shows the annotation on screen but keeps it out
  // of print.
  flags_ = dict->lookup("F", value.out())->isInt() ? value->getInt() : 0;
  readBorderStyle(dict);
  readAppearance(dict);
  // Kept unresolved, because groups are identified by their reference.
  dict->lookupRaw("OC", &optionalContent_);
}

PdfAnnotation::~PdfAnnotation() {
  delete type_;
  delete appearanceState_;
  appearance_.free();  // may be a stream over the generated text
  delete generatedText_;
  optionalContent_.free();
}

void PdfAnnotation::getRect(double* x1, double* y1, double* x2, double* y2) const {
  *x1 = x1_;
  *y1 = y1_;
  *x2 = x2_;
  *y2 = y2_;
}

bool PdfAnnotation::isType(const char* type) const { return type_ && !type_->compare(type); }

// A "BS" dictionary wins outright: "Border" is not consulted even when "BS" lacks a width or
// style. The colour is read in either case.
void PdfAnnotation::readBorderStyle(PdfDict* dict) {
  AnnotationBorderStyle& border = borderStyle_;
  ScopedObject bs, value;
  if (dict->lookup("BS", bs.out())->isDict()) {
    PdfDict* style = bs->getDict();
    static const struct {
      const char* name;
      AnnotationBorderType type;
    } kStyles[] = {{"S", annotBorderSolid}, {"D", annotBorderDashed}, {"B", annotBorderBeveled},
                   {"I", annotBorderInset}, {"U", annotBorderUnderlined}};
    if (style->lookup("S", value.out())->isName()) {
      for (const auto& entry : kStyles) {
        if (value->isName(entry.name)) border.type_ = entry.type;
      }
    }
    if (style->lookup("W", value.out())->isNum()) border.width_ = value->getNum();
    if (style->lookup("D", value.out())->isArray()) readDash(value->getArray(), &border.dash_);
  } else if (dict->lookup("Border", value.out())->isArray()) {
    PdfArray* array = value->getArray();
    // Examples: [0 0] gives width 0, [0 0 2] width 2, [0 0 2 [3 1]] width 2 with dashes 3 and 1,
    // and [0 0 2 5] width 0 because its fourth element is no array.
    if (array->count() < 3) {
      border.width_ = 0;
    } else {
      border.width_ = numberOr(array, 2, border.width_);
    }
    if (array->count() >= 4) {
      ScopedObject dash;
      if (array->get(3, dash.out())->isArray()) {
        border.type_ = annotBorderDashed;
        readDash(dash->getArray(), &border.dash_);
      } else {
        border.width_ = 0;
      }
    }
  }
  if (dict->lookup("C", value.out())->isArray()) {
    int n = value->getArray()->count();
    // Gray, RGB or CMYK; with another count the colour and its component count stay as they were.
    if (n == 1 || n == 3 || n == 4) {
      for (int i = 0; i < n; ++i) border.color_[i] = numberOr(value->getArray(), i, 0);
      border.numColorComps_ = n;
    }
  }
}

// The state is "AS" if given, else the sole key of an "N" dictionary, else "Off". It is set even
// without "AP", so it is not null after construction.
void PdfAnnotation::readAppearance(PdfDict* dict) {
  ScopedObject ap, normal, value;
  bool hasAP = dict->lookup("AP", ap.out())->isDict();
  bool normalIsDict = hasAP && ap->getDict()->lookup("N", normal.out())->isDict();
  if (dict->lookup("AS", value.out())->isName()) {
    appearanceState_ = new GString(value->getName());
  } else if (normalIsDict && normal->getDict()->count() == 1) {
    appearanceState_ = new GString(normal->getDict()->getKey(0));
  } else {
    appearanceState_ = new GString("Off");
  }
  if (!hasAP) return;
  if (normalIsDict) {
    normal->getDict()->lookupRaw(appearanceState_->cstr(), value.out());
  } else {
    ap->getDict()->lookupRaw("N", value.out());
  }
  // Only a reference is taken, and its ownership moves to appearance_; a direct object or an
  // absent state leaves the appearance null.
  if (value->isRef()) appearance_ = value.release();
}

void PdfAnnotation::draw(GfxInterpreter* gfx, bool printing) {
  if ((flags_ & kFlagHidden) || (printing && !(flags_ & kFlagPrint)) ||
      (!printing && (flags_ & kFlagNoView))) {
    return;
  }
  bool visible = true;
  OptionalContentConfig* oc = doc_->getOptionalContent();
  // Content is skipped only when the evaluation succeeds and says hidden; a failed evaluation
  // still draws.
  if (oc && oc->evaluateVisibility(&optionalContent_, &visible) && !visible) return;
  gfx->drawAnnot(&appearance_, isType("Link") ? &borderStyle_ : nullptr, x1_, y1_, x2_, y2_);
}

// The form is requested only for a real array, since getForm() may have to load it in full.
AnnotationList::AnnotationList(PdfDocument* doc, PdfObject* annots)
    : AnnotationList(doc, annots, annots->isArray() ? doc->getCatalog()->getForm() : nullptr) {}

AnnotationList::AnnotationList(PdfDocument* doc, PdfObject* annots, InteractiveForm* form) {
  if (!annots->isArray()) return;
  bool skipWidgets = form && form->getNumFields() > 0;
  PdfArray* array = annots->getArray();
  for (int i = 0; i < array->count(); ++i) {
    ScopedObject stored, dict;
    // Read raw first, because get() resolves the reference and the annotation's own object number
    // would be lost.
    array->getRaw(i, stored.out());
    PdfRef ref = stored->isRef() ? stored->getRef() : PdfRef{-1, -1};
    if (!array->get(i, dict.out())->isDict()) continue;
    if (skipWidgets) {
      ScopedObject subtype;
      if (dict->getDict()->lookup("Subtype", subtype.out())->isName("Widget")) continue;
    }
    // Rejected entries are destroyed here, so an index into the list can differ from the index in
    // "Annots".
    auto annotation = std::make_unique<PdfAnnotation>(doc, dict->getDict(), ref);
    if (annotation->isOk()) annotations_.push_back(std::move(annotation));
  }
}

AnnotationList::~AnnotationList() = default;

void AnnotationList::generateMissingAppearances() {
  for (auto& annotation : annotations_) annotation->generateAppearance();
}

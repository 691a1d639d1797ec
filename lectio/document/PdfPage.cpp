/*
 * Works out a page's attributes from its page-tree node and parent, checks the stored annotations
 * and contents, and draws the page. Boxes, rotation and resources pass from one PageAttributes to
 * the next by copying, so a parent's must be complete before a child's is built. PdfPage then
 * takes the final set and clamps its boxes. Drawing scales the resolution, asks the device whether
 * to go on, runs the contents through one interpreter, and sends annotations and then form fields
 * through the same interpreter, so they are painted after the contents.
 */
#include "document/PdfPage.h"

#include <tessel/LocaleFreeText.h>

#include <cstdio>

#include "content/GfxInterpreter.h"
#include "document/InteractiveForm.h"
#include "content/ScopedObject.h"
#include "core/ErrorReport.h"
#include "core/GlobalSettings.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "document/OptionalContentConfig.h"
#include "document/PdfAnnotation.h"
#include "document/PdfCatalog.h"
#include "document/PdfDocument.h"

namespace {

// Replaces box with dict[key] when that is an array of four numbers; ordered.
bool readBox(PdfDict* dict, const char* key, PdfRectangle* box) {
  // All four numbers are collected before box is touched, so a failure at any element leaves the
  // previous or inherited box whole. Opposite corners may come in either order: [200 0 0 100]
  // gives x1 0 and x2 200.
  ScopedObject value;
  dict->lookup(key, value.out());
  if (!value->isArray() || value->getArray()->count() != 4) return false;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    ScopedObject element;
    value->getArray()->get(i, element.out());
    if (!element->isNum()) return false;
    v[i] = element->getNum();
  }
  box->x1 = v[0] < v[2] ? v[0] : v[2];
  box->x2 = v[0] < v[2] ? v[2] : v[0];
  box->y1 = v[1] < v[3] ? v[1] : v[3];
  box->y2 = v[1] < v[3] ? v[3] : v[1];
  return true;
}

double clampTo(double v, double low, double high) { return v < low ? low : (v > high ? high : v); }

// A box wholly outside the media box collapses onto its edge: x from 700 to 800 in a media box
// ending at 612 becomes 612 to 612, with no width.
void clampBox(PdfRectangle* box, const PdfRectangle& media) {
  box->x1 = clampTo(box->x1, media.x1, media.x2);
  box->x2 = clampTo(box->x2, media.x1, media.x2);
  box->y1 = clampTo(box->y1, media.y1, media.y2);
  box->y2 = clampTo(box->y2, media.y1, media.y2);
}

// Without global settings every switch reads as off.
bool globalSwitch(int (GlobalSettings::*read)() const) {
  return globalSettings && (globalSettings->*read)();
}

}  // namespace

PageAttributes::PageAttributes() {
  mediaBox_ = {0, 0, 50, 50};
  cropBox_ = bleedBox_ = trimBox_ = artBox_ = mediaBox_;
  lastModified_.initNull();
  boxColorInfo_.initNull();
  group_.initNull();
  metadata_.initNull();
  pieceInfo_.initNull();
  separationInfo_.initNull();
  resources_.initNull();
}

PageAttributes::PageAttributes(const PageAttributes* parent, PdfDict* dict) {
  if (parent) {
    mediaBox_ = parent->mediaBox_;
    cropBox_ = parent->cropBox_;
    hasCropBox_ = parent->hasCropBox_;
    rotate_ = parent->rotate_;
    parent->resources_.copy(&resources_);
  } else {
    // The root's default is US Letter, 8.5 by 11 inches at 72 units an inch.
    mediaBox_ = {0, 0, 612, 792};
    resources_.initNull();
  }
  readBox(dict, "MediaBox", &mediaBox_);
  if (readBox(dict, "CropBox", &cropBox_)) hasCropBox_ = true;
  // With no crop box here or in any ancestor, the crop box follows this node's own media box; the
  // copy inherited from the parent would be wrong where the node overrides "MediaBox".
  if (!hasCropBox_) cropBox_ = mediaBox_;
  // These three are not inherited: each starts from the crop box and keeps that value when its own
  // entry is missing or malformed.
  bleedBox_ = trimBox_ = artBox_ = cropBox_;
  readBox(dict, "BleedBox", &bleedBox_);
  readBox(dict, "TrimBox", &trimBox_);
  readBox(dict, "ArtBox", &artBox_);

  ScopedObject value;
  // A missing or non-integer entry keeps the inherited rotation. The remainder can be negative, so
  // -90 becomes 270; rounding to the nearest quarter then turns 44 into 0, 45 into 90 and 350 into
  // 0.
  if (dict->lookup("Rotate", value.out())->isInt()) rotate_ = value->getInt() % 360;
  if (rotate_ < 0) rotate_ += 360;
  // Pages are drawn by quarter turns only; the size reported must turn the same way.
  rotate_ = (rotate_ + 45) / 90 % 4 * 90;

  dict->lookup("LastModified", &lastModified_);
  dict->lookup("BoxColorInfo", &boxColorInfo_);
  dict->lookup("Group", &group_);
  dict->lookup("Metadata", &metadata_);
  dict->lookup("PieceInfo", &pieceInfo_);
  dict->lookup("SeparationInfo", &separationInfo_);

  // The size of the default unit in 1/72 inch, below 1 too, as both peers take it; a value
  // that is not positive, or past the 75,000 readers take, leaves 1.
  if (dict->lookup("UserUnit", value.out())->isNum()) {
    const double unit = value->getNum();
    if (unit > 0 && unit <= 75000) userUnit_ = unit;
  }
  // A node's own dictionary replaces the inherited one whole, with no merging of entries. The
  // inherited object is freed before it is overwritten, and release hands over the new one so that
  // value does not free it too.
  if (dict->lookup("Resources", value.out())->isDict()) {
    resources_.free();
    resources_ = value.release();
  }
}

PageAttributes::~PageAttributes() {
  lastModified_.free();
  boxColorInfo_.free();
  group_.free();
  metadata_.free();
  pieceInfo_.free();
  separationInfo_.free();
  resources_.free();
}

void PageAttributes::clipBoxes() {
  clampBox(&cropBox_, mediaBox_);
  clampBox(&bleedBox_, mediaBox_);
  clampBox(&trimBox_, mediaBox_);
  clampBox(&artBox_, mediaBox_);
}

PdfPage::PdfPage(PdfDocument* doc, int pageNum, PdfDict* pageDict, PageAttributes* attributes)
    : doc_(doc), xref_(doc->getXRef()), number_(pageNum), attributes_(attributes) {
  // Clamping waits until the page is built, as tree nodes hand their boxes down unclamped and a
  // descendant may set a different media box.
  attributes_->clipBoxes();
  // Set to null before the checks because the early returns below skip their lookups, while the
  // destructor frees them in any case.
  contents_.initNull();
  thumbnail_.initNull();
  // The raw lookup keeps a reference as it is, so the check accepts any reference without looking
  // at what it points to.
  pageDict->lookupRaw("Annots", &annotations_);
  if (!(annotations_.isRef() || annotations_.isArray() || annotations_.isNull())) {
    reportError(errSyntaxError, -1, "Page annotations object (page {0:d}) is wrong type ({1:s})",
                pageNum, annotations_.getTypeName());
    annotations_.free();
    annotations_.initNull();
    ok_ = false;
    return;
  }
  pageDict->lookupRaw("Contents", &contents_);
  if (!(contents_.isRef() || contents_.isArray() || contents_.isNull())) {
    reportError(errSyntaxError, -1, "Page contents object (page {0:d}) is wrong type ({1:s})",
                pageNum, contents_.getTypeName());
    contents_.free();
    contents_.initNull();
    ok_ = false;
    return;
  }
  pageDict->lookupRaw("Thumb", &thumbnail_);
  // A thumbnail that is not a reference is dropped without a report, and the page stays ok.
  if (!thumbnail_.isRef()) {
    thumbnail_.free();
    thumbnail_.initNull();
  }
}

PdfPage::PdfPage(PdfDocument* doc, int pageNum)
    : doc_(doc), xref_(doc->getXRef()), number_(pageNum), attributes_(new PageAttributes()) {
  annotations_.initNull();
  contents_.initNull();
  thumbnail_.initNull();
}

PdfPage::~PdfPage() {
  delete attributes_;
  annotations_.free();
  contents_.free();
  thumbnail_.free();
}

PdfObject* PdfPage::getAnnots(PdfObject* out) const { return annotations_.fetch(xref_, out); }

PdfObject* PdfPage::getContents(PdfObject* out) const { return contents_.fetch(xref_, out); }

void PdfPage::draw(OutputDev* out, double hDPI, double vDPI, int rotate, bool useMediaBox,
                   bool crop, bool printing, AbortCheckCallback abortCheck,
                   void* abortCheckData) {
  // A unit of the page is UserUnit / 72 inch: the page takes that many more dots.
  hDPI *= getUserUnit();
  vDPI *= getUserUnit();
  // The device may decline by returning false, and then nothing is drawn here. It gets the scaled
  // resolution but the caller's rotation, before the page's own is added.
  if (!out->checkPageSlice(this, hDPI, vDPI, rotate, useMediaBox, crop, -1, -1, -1, -1, printing,
                           abortCheck, abortCheckData)) {
    return;
  }
  // The page's own part is 0 to 270, so one correction is enough for a caller's rotate from -360
  // to 359: 270 + 180 = 450 becomes 90.
  rotate += getRotate();
  if (rotate >= 360) {
    rotate -= 360;
  } else if (rotate < 0) {
    rotate += 360;
  }
  const PdfRectangle* box = getCropBox();
  if (useMediaBox) {
    box = getMediaBox();
  } else {
    // The crop box is already the drawing area here, so no separate crop box is passed to the
    // interpreter.
    crop = false;
  }
  const PdfRectangle* media = getMediaBox();
  const PdfRectangle* cropBox = getCropBox();
  if (globalSwitch(&GlobalSettings::getPrintCommands)) {
    for (const auto& box :
         {std::make_pair("MediaBox", media), std::make_pair("CropBox", cropBox)}) {
      using NSLocaleFree::FormatGeneral;
      printf("***** %s = ll:%s,%s ur:%s,%s\n", box.first, FormatGeneral(box.second->x1).c_str(),
             FormatGeneral(box.second->y1).c_str(), FormatGeneral(box.second->x2).c_str(),
             FormatGeneral(box.second->y2).c_str());
    }
    printf("***** Rotate = %d\n", getRotate());
  }
  GfxInterpreter gfx(doc_->getXRef(), doc_->getOptionalContent(), out, number_,
                     attributes_->getResourceDict(), hDPI, vDPI, box, crop ? cropBox : nullptr,
                     rotate, abortCheck, abortCheckData);
  ScopedObject contents;
  // The resolved copy serves just for the null test; display gets the stored object. A page
  // without contents still goes on to its annotations and fields.
  if (!getContents(contents.out())->isNull()) {
    gfx.saveState();
    gfx.display(&contents_);
    gfx.endOfPage();
  }
  InteractiveForm* form = doc_->getCatalog()->getFormThroughPage(number_);
  if (globalSwitch(&GlobalSettings::getDrawAnnotations)) {
    ScopedObject annots;
    getAnnots(annots.out());
    // The form is passed along when "Annots" resolves to an array, otherwise null.
    AnnotationList annotations(doc_, annots.get(), annots->isArray() ? form : nullptr);
    annotations.generateMissingAppearances();
    if (annotations.getNumAnnots() > 0 && globalSwitch(&GlobalSettings::getPrintCommands)) {
      printf("***** Annotations\n");
    }
    for (int i = 0; i < annotations.getNumAnnots(); ++i) {
      // An abort ends this loop but not the method, so the callback is asked again before the form
      // fields.
      if (abortCheck && abortCheck(abortCheckData)) break;
      annotations.getAnnot(i)->draw(&gfx, printing);
    }
  }
  // The tests run in this order so that the callback is asked when there are fields to draw; form
  // may be null.
  if (globalSwitch(&GlobalSettings::getDrawFormFields) && form &&
      !(abortCheck && abortCheck(abortCheckData))) {
    form->draw(number_, &gfx, printing);
  }
}

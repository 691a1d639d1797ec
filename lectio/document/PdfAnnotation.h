// The annotations of one page drawing: each annotation's geometry, flags, border
// style, chosen appearance and optional-content membership, the appearance
// streams written for Line, PolyLine, Polygon and FreeText annotations that have
// none, and their drawing through the content interpreter.
//
// Ownership: a page builds an AnnotationList for one drawing and deletes it; the
// list owns its annotations, an annotation its strings, border style and
// generated appearance (a stream over its own generated text).
// Thread: the document's thread. Failure: an annotation without a usable "Rect"
// is reported and left out; a builder that meets malformed input makes no
// stream, and the annotation keeps whatever appearance it had.
#ifndef LECTIO_DOCUMENT_PDFANNOTATION_H
#define LECTIO_DOCUMENT_PDFANNOTATION_H

#include <memory>
#include <vector>

#include "content/AnnotationBorderStyle.h"
#include "core/PdfObject.h"

class GfxInterpreter;
class GString;
class InteractiveForm;
class PdfDict;
class PdfDocument;
class XRefTable;

class PdfAnnotation {
 public:
  // ref is the annotation's own object, {-1, -1} for a direct dictionary.
  PdfAnnotation(PdfDocument* doc, PdfDict* dict, PdfRef ref);
  ~PdfAnnotation();
  PdfAnnotation(const PdfAnnotation&) = delete;
  PdfAnnotation& operator=(const PdfAnnotation&) = delete;

  bool isOk() const { return ok_; }
  GString* getType() const { return type_; }
  void getRect(double* x1, double* y1, double* x2, double* y2) const;
  int getFlags() const { return flags_; }
  GString* getAppearanceState() const { return appearanceState_; }
  AnnotationBorderStyle* getBorderStyle() { return &borderStyle_; }
  PdfObject* getAppearance() { return &appearance_; }
  // The content text of a generated appearance, or null.
  GString* getGeneratedText() const { return generatedText_; }

  // Writes an appearance stream for the four types that get one, when the
  // annotation has none that resolves to a stream.
  void generateAppearance();
  void draw(GfxInterpreter* gfx, bool printing);

 private:
  class AppearanceBuilder;
  friend class AppearanceBuilder;

  void readBorderStyle(PdfDict* dict);
  void readAppearance(PdfDict* dict);
  bool isType(const char* type) const;

  PdfDocument* doc_;
  XRefTable* xref_;
  PdfRef ref_;
  GString* type_ = nullptr;
  GString* appearanceState_ = nullptr;
  PdfObject appearance_;
  GString* generatedText_ = nullptr;
  double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  int flags_ = 0;
  AnnotationBorderStyle borderStyle_;
  PdfObject optionalContent_;
  bool ok_ = true;
};

class AnnotationList {
 public:
  // annots is the page's resolved "Annots" entry. The widgets are left to the form
  // when it has fields: the document's whole form, or the one given.
  AnnotationList(PdfDocument* doc, PdfObject* annots);
  AnnotationList(PdfDocument* doc, PdfObject* annots, InteractiveForm* form);
  ~AnnotationList();
  AnnotationList(const AnnotationList&) = delete;
  AnnotationList& operator=(const AnnotationList&) = delete;

  int getNumAnnots() const { return static_cast<int>(annotations_.size()); }
  PdfAnnotation* getAnnot(int i) const { return annotations_[i].get(); }
  void generateMissingAppearances();

 private:
  std::vector<std::unique_ptr<PdfAnnotation>> annotations_;
};

#endif  // LECTIO_DOCUMENT_PDFANNOTATION_H

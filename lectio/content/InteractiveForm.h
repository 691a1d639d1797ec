// The document's interactive form (AcroForm fields and their widgets).
//
// Ownership: the catalog owns the form it loads and deletes it with itself.
// Thread: the document's thread. Until the form code lands, no document has a
// form: load gives null.
#ifndef LECTIO_CONTENT_INTERACTIVEFORM_H
#define LECTIO_CONTENT_INTERACTIVEFORM_H

class GfxInterpreter;
class PdfCatalog;
class PdfDocument;
class PdfObject;

class InteractiveForm {
 public:
  // acroForm is the catalog's "AcroForm" entry. A new form owned by the caller, or
  // null when the document has none.
  static InteractiveForm* load(PdfDocument* doc, PdfCatalog* catalog, PdfObject* acroForm);
  ~InteractiveForm();
  InteractiveForm(const InteractiveForm&) = delete;
  InteractiveForm& operator=(const InteractiveForm&) = delete;

  int getNumFields() const { return numFields_; }
  // Draws the widgets on the 1-based page pageNum through gfx.
  void draw(int pageNum, GfxInterpreter* gfx, bool printing);

 private:
  InteractiveForm() = default;

  int numFields_ = 0;
};

#endif  // LECTIO_CONTENT_INTERACTIVEFORM_H

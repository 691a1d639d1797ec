/*
 * Every document is answered with a null form, and drawing paints nothing.
 */
#include "content/InteractiveForm.h"

InteractiveForm* InteractiveForm::load(PdfDocument*, PdfCatalog*, PdfObject*) {
  return nullptr;
}

InteractiveForm::~InteractiveForm() = default;

void InteractiveForm::draw(int, GfxInterpreter*, bool) {}

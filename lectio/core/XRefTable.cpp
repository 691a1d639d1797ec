#include "XRefTable.h"

#include "PdfObject.h"

PdfObject* XRefTable::fetch(int, int, PdfObject* out, int) {
  return out->initNull();
}

// Barcode fields (an XFA barcode description on a text field) drawn into a
// generated appearance: Code 39 and Code 128 B as bars with their text below or
// inside, PDF417 through the interpreter's encoder, any other type as its text.
//
// Thread: the document's. Failure: a missing data length or an unknown type is
// reported through reportError; PDF417 reports its own failures and draws no
// symbol.
#ifndef LECTIO_DOCUMENT_FIELDBARCODE_H
#define LECTIO_DOCUMENT_FIELDBARCODE_H

#include <string>

class GfxFontDict;
class GString;
struct XFAFieldBarcodeInfo;

struct BarcodeField {
  std::string text;  // Latin-1
  const GString* da = nullptr;
  GfxFontDict* fonts = nullptr;
  int rotation = 0;
  double width = 0, height = 0;
  const XFAFieldBarcodeInfo* barcode = nullptr;
};

void drawBarcode(const BarcodeField& field, GString* out);

#endif  // LECTIO_DOCUMENT_FIELDBARCODE_H

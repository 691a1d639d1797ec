// A PDF text string (UTF-16 or UTF-8 with a byte-order mark, else PDFDocEncoding) as a wide
// string of its code points.
//
// Thread: any (a pure function). Failure: null gives an empty string; malformed units decode
// one by one, as PdfTextString does.
#ifndef LECTIO_READER_PDFTEXTSTRINGTOWIDE_H
#define LECTIO_READER_PDFTEXTSTRINGTOWIDE_H

#include <string>

class GString;

namespace Lectio {

std::wstring PdfTextStringToWide(const GString* text);

}  // namespace Lectio

#endif  // LECTIO_READER_PDFTEXTSTRINGTOWIDE_H

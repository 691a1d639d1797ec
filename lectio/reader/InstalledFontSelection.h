// What the installed-font search asks the font manager for, for a PDF font whose program
// cannot be had: family name, bold and italic from the font's names and descriptor.
//
// Thread: the drawing thread (reads the document). Failure: a font dictionary or descriptor
// that cannot be read leaves the record to the font's own name.
#ifndef LECTIO_READER_INSTALLEDFONTSELECTION_H
#define LECTIO_READER_INSTALLEDFONTSELECTION_H

#include <string>

#include "pictor/Fonts.h"

class XRefTable;
struct PdfRef;

namespace Lectio {

// The record for the font whose dictionary `fontRef` names and whose name is `fontName`:
// the descriptor's FontName (else the font name) without subset tag and style words; bold
// and italic from the style words of both names, the descriptor's bold and italic flags and
// a nonzero integer ItalicAngle; the descriptor's integer Ascent, Leading, CapHeight,
// XHeight, Descent and AvgWidth as the record's metrics.
NSFonts::CFontSelectFormat InstalledFontSelection(XRefTable* xref, const PdfRef& fontRef,
                                                  const std::wstring& fontName);

}  // namespace Lectio

#endif  // LECTIO_READER_INSTALLEDFONTSELECTION_H

// The AFM metrics file written beside an embedded Type 1 program (".afm" in place of the
// program's extension): name, family, weight, box, angles and heights from the font's
// descriptor, and one line per entry of its Widths with the glyph name of the code, for
// renderers whose font manager reads metrics beside Type 1 programs.
//
// Thread: the drawing thread. Failure: a font dictionary that cannot be fetched gives an
// empty text; descriptor values of unexpected types count as absent (zero).
#ifndef LECTIO_READER_AFMMETRICS_H
#define LECTIO_READER_AFMMETRICS_H

#include <string>

class XRefTable;
struct PdfRef;

namespace Lectio {

// The metrics of the simple font whose dictionary `fontRef` names; `glyphNames` are the
// font's encoding (null entries have no name).
std::string AfmMetrics(XRefTable* xref, const PdfRef& fontRef, const char* const glyphNames[256]);

}  // namespace Lectio

#endif  // LECTIO_READER_AFMMETRICS_H

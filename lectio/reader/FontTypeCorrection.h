// The font kind the glyph tables are built for, corrected by what the font manager found
// in the file: a program declared as one kind is often another (a TrueType program behind a
// Type 1 font, a bare CFF behind a TrueType one).
//
// Thread: any (a pure function). Failure: none; a kind the table does not name keeps the
// declared type.
#ifndef LECTIO_READER_FONTTYPECORRECTION_H
#define LECTIO_READER_FONTTYPECORRECTION_H

#include <string>

#include "content/font/GfxFont.h"

namespace Lectio {

// `declared` corrected by the manager's kind of the loaded file ("TrueType", "Type 1",
// "CID Type 1", "CFF"; any other kind, "OpenType" among them, changes nothing).
GfxFontType CorrectedFontType(GfxFontType declared, const std::wstring& managerKind);

}  // namespace Lectio

#endif  // LECTIO_READER_FONTTYPECORRECTION_H

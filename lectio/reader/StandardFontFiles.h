// The programs of the 14 standard PDF fonts, for pages that use one without embedding it:
// the installed URW faces (Liberation where URW is missing) that fontconfig names for each,
// read once into memory.
//
// Thread: any; the table is filled once, by the first caller, and never changes afterwards.
// Failure: a name outside the 14 (spelled exactly), or a face fontconfig cannot find, gives
// false with the outputs left alone.
#ifndef LECTIO_READER_STANDARDFONTFILES_H
#define LECTIO_READER_STANDARDFONTFILES_H

#include <string>

namespace Lectio {

// The program of a standard font ("Helvetica", "Times-BoldItalic", ... "ZapfDingbats"):
// its bytes (owned by the library, never to be changed or freed) and their count.
bool FindStandardFontFile(const std::wstring& name, const unsigned char** data,
                          unsigned int* size);

}  // namespace Lectio

#endif  // LECTIO_READER_STANDARDFONTFILES_H

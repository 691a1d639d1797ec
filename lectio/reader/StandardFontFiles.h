// The programs of the 14 standard PDF fonts, for pages that use one without embedding it:
// Type 1 programs in PFB form the build stores (fonts-urw-base35's, made PFB by t1binary),
// so that every machine draws them alike. An installed library reads them from the folder
// the installation puts beside it (share/lectio/standard-fonts); in the build tree they are
// the build's. An installed library without them draws those fonts with installed faces.
//
// Thread: any; the programs are read once, by the first caller, and never change afterwards.
// Failure: a name outside the 14 (spelled exactly), or a stored program that cannot be
// read, gives false (an empty path) with the outputs left alone.
#ifndef LECTIO_READER_STANDARDFONTFILES_H
#define LECTIO_READER_STANDARDFONTFILES_H

#include <string>

namespace Lectio {

// The program of a standard font ("Helvetica", "Times-BoldItalic", ... "ZapfDingbats"):
// its bytes (owned by the library, never to be changed or freed) and their count.
bool FindStandardFontFile(const std::wstring& name, const unsigned char** data,
                          unsigned int* size);

// The stored program's file, for a font manager to load in place; empty as above.
std::wstring StandardFontFilePath(const std::wstring& name);

}  // namespace Lectio

#endif  // LECTIO_READER_STANDARDFONTFILES_H

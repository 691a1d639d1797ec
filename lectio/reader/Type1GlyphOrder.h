// The glyph names of a Type 1 program in PFB form, numbered as FreeType numbers its glyphs:
// the CharStrings entries in the order the program lists them, with ".notdef" at 0 (swapped
// with the first entry; put in front, and the first entry moved to the end, when the program
// lacks one). What the stored standard fonts need to find a code's glyph by its name without
// having the whole program parsed by a font manager.
//
// Thread: any; each call uses only its arguments. Failure: an empty list for bytes that are
// not a PFB program of this shape (segments, eexec-encrypted CharStrings of "/name length RD
// bytes ND" entries); nothing is read outside `data`.
#ifndef LECTIO_READER_TYPE1GLYPHORDER_H
#define LECTIO_READER_TYPE1GLYPHORDER_H

#include <cstddef>
#include <string>
#include <vector>

namespace Lectio {

std::vector<std::string> Type1GlyphOrder(const unsigned char* data, size_t size);

}  // namespace Lectio

#endif  // LECTIO_READER_TYPE1GLYPHORDER_H

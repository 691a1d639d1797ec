// The two tables text drawing reads for a loaded PDF font: character code to glyph index in
// the font file the renderer draws with, and character code to Unicode value.
//
// Thread: the drawing thread that loads the font (the font manager is that thread's for the
// load). Failure: a file that does not parse, or a font the kind has no table for, gives an
// empty table; nothing throws.
#ifndef LECTIO_READER_FONTCODETABLES_H
#define LECTIO_READER_FONTCODETABLES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/font/GfxFont.h"

namespace NSFonts {
class IFontManager;
}

namespace Lectio {

// The file a font is drawn from, as the loading found it.
struct LoadedFontFile {
  std::wstring path;
  int faceIndex = 0;
  GfxFontType type = fontUnknownType;  // corrected by the manager for embedded programs
  bool systemFont = false;             // an installed face chosen for the font's name
  bool temporary = false;              // written by the loading into the work folder
  // A stored standard program's glyph names by index (Type1GlyphOrder): its glyphs are found
  // by name without a font manager; empty for every other file.
  std::vector<std::string> glyphOrder;
  // An embedded program's bytes, the file's content, held while the font loads so that its
  // tables are read from memory; null for every other file.
  std::shared_ptr<const unsigned char> bytes;
  size_t length = 0;
  // The path names no file: the program is drawn from `bytes` alone.
  bool inMemory = false;
};

struct CodeToGIDResult {
  std::vector<int> codeToGID;
  bool identityGIDs = false;  // no table: the CIDs are the file's glyph indices
  bool usable = true;         // false: the type has no tables (unrecognised, Type 3)
};

// The font's ToUnicode map as a table of first values (low 16 bits): a code without one
// gives 0 for a composite font and the code itself for a simple font; no map, no table.
std::vector<uint16_t> CodeToUnicodeTable(GfxFont* font);

// The glyph index of each code by the file's (corrected) type. `codeToUnicode` is the
// table above, for glyphs a name does not find. `manager` may be null (no name lookups).
CodeToGIDResult CodeToGIDTable(GfxFont* font, const LoadedFontFile& file,
                               NSFonts::IFontManager* manager,
                               const std::vector<uint16_t>& codeToUnicode);

}  // namespace Lectio

#endif  // LECTIO_READER_FONTCODETABLES_H

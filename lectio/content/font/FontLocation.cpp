/*
 * Finds the program a font is drawn with, and maps the 256 codes of a simple font to TrueType
 * glyph indexes. locateFont walks a chain of sources in which null means "try the next one", so an
 * unsuitable file does not end the search. A file whose kind does not match the font's simple or
 * composite nature is refused. For the glyph map, the program's character maps are classified
 * first, one lookup mode is chosen for the whole font, and glyph names then fill the gaps.
 */
#include <algorithm>
#include <cstring>

#include "content/ScopedObject.h"
#include "content/StandardFontTables.h"
#include "content/font/FoFiTrueType.h"
#include "content/font/FontFileIdentify.h"
#include "content/font/GfxFont.h"
#include "core/ErrorReport.h"
#include "core/GlobalSettings.h"
#include "core/Memory.h"
#include "core/ToUnicodeMap.h"
#include "core/XRefTable.h"

// Takes ownership of path, even when it returns null, so a caller must not use or free the pointer
// after a failed call. The kind comes from the file's leading bytes, not from its name.
FontLocation* FontLocation::fromFile(GString* path, int faceIndex, double slant, bool composite) {
  std::unique_ptr<GString> owned(path);
  GfxFontType kind;
  switch (identifyFontFile(path->cstr())) {
    case fontFileType1Text:
    case fontFileType1Segmented:
      kind = fontType1;
      break;
    case fontFileCFF8Bit:
      kind = fontType1C;
      break;
    case fontFileCFFCID:
      kind = fontCIDType0C;
      break;
    case fontFileOpenTypeCFF8Bit:
      kind = fontType1COT;
      break;
    case fontFileOpenTypeCFFCID:
      kind = fontCIDType0COT;
      break;
    case fontFileTrueType:
    case fontFileTrueTypeCollection:
    case fontFileResourceFork:
      kind = composite ? fontCIDType2 : fontTrueType;
      break;
    default:
      return nullptr;
  }
  // Relies on the composite kinds standing at or after fontCIDType0 in GfxFontType. An 8-bit CFF
  // file asked for by a composite font becomes fontType1C, the test gives false against true, and
  // the file is refused.
  if ((kind >= fontCIDType0) != composite) return nullptr;
  auto* location = new FontLocation;
  location->where = 1;
  location->kind = kind;
  location->path = std::move(owned);
  location->faceIndex = faceIndex;
  location->slant = slant;
  return location;
}

// Tried in order: the embedded program, a file configured for the name, the standard
// font's file, a system font, then a substitute.
FontLocation* GfxFont::locateFont(XRefTable* xref) {
  if (fontKind == fontType3) return nullptr;
  const bool composite = isCIDFont();
  // A negative object number means nothing is embedded. When the reference leads to something
  // other than a stream, the search goes on with the files below.
  if (programRef.num >= 0) {
    if (FontLocation* location = locateEmbedded(xref)) return location;
  }
  // The steps below use globalSettings without testing it, so this check has to stay ahead of
  // them; an embedded program is found without settings.
  if (!globalSettings) return nullptr;
  if (FontLocation* location = locateConfiguredFile(composite)) return location;
  if (FontLocation* location = locateStandardFile(composite)) return location;
  if (FontLocation* location = locateSystemFont(composite)) return location;
  return composite ? substituteCollectionFont() : substituteStandardFont();
}

FontLocation* GfxFont::locateEmbedded(XRefTable* xref) {
  ScopedObject program;
  if (xref) xref->fetch(programRef.num, programRef.gen, program.out());
  if (program.get()->isStream()) {
    auto* location = new FontLocation;
    location->kind = fontKind;
    location->programRef = programRef;
    return location;
  }
  reportError(errSyntaxError, -1, "Embedded font object is wrong type");
  return nullptr;
}

FontLocation* GfxFont::locateConfiguredFile(bool composite) {
  if (!baseFontName) return nullptr;
  GString* path = globalSettings->findFontFile(baseFontName.get());
  return path ? FontLocation::fromFile(path, 0, 0, composite) : nullptr;
}

FontLocation* GfxFont::locateStandardFile(bool composite) {
  const char* standard = getStandardName();
  if (!standard) return nullptr;
  GString name(standard);
  int face = 0;
  double slant = 0;
  GString* path = globalSettings->findBase14FontFile(&name, &face, &slant);
  return path ? FontLocation::fromFile(path, face, slant, composite) : nullptr;
}

namespace {

// The font kind a system font file serves, or fontUnknownType when it does not fit.
GfxFontType systemFontType(SystemFontKind systemKind, const GString& path, bool composite) {
  // These two kinds are accepted without opening the file. OpenType needs a look inside, because
  // it can hold either CFF or TrueType outlines.
  if (systemKind == systemFontTrueType || systemKind == systemFontTrueTypeCollection)
    return composite ? fontCIDType2 : fontTrueType;
  if (systemKind != systemFontOpenType) return fontUnknownType;
  const FontFileKind content = identifyFontFile(path.cstr());
  if (composite && content == fontFileOpenTypeCFFCID) return fontCIDType0COT;
  if (composite && content == fontFileTrueType) return fontCIDType2;
  if (!composite && content == fontFileOpenTypeCFF8Bit) return fontType1COT;
  if (!composite && content == fontFileTrueType) return fontTrueTypeOT;
  return fontUnknownType;
}

}  // namespace

FontLocation* GfxFont::locateSystemFont(bool composite) {
  if (!baseFontName) return nullptr;
  SystemFontKind systemKind = systemFontTrueType;
  int face = 0;
  std::unique_ptr<GString> path(
      globalSettings->findSystemFontFile(baseFontName.get(), &systemKind, &face));
  if (!path) return nullptr;
  const GfxFontType kind = systemFontType(systemKind, *path, composite);
  if (kind == fontUnknownType) return nullptr;
  auto* location = new FontLocation;
  location->where = 1;
  location->kind = kind;
  location->path = std::move(path);
  location->faceIndex = face;
  return location;
}

// The name a substitution warning gives for this font.
const GString& GfxFont::nameForWarning() const {
  // Static so that the returned reference stays valid after the call when the font has no name.
  static const GString empty;
  return baseFontName ? *baseFontName : empty;
}

FontLocation* GfxFont::substituteCollectionFont() {
  const GString* collection = getCollection();
  GString* path = collection ? globalSettings->findCCFontFile(collection) : nullptr;
  if (!path) return nullptr;
  // Asks for a composite kind, so a simple font file set for the collection is refused. path must
  // not be touched after this call, as fromFile may have freed it; the warning goes through
  // location->path.
  FontLocation* location = FontLocation::fromFile(path, 0, 0, true);
  if (location)
    reportError(errSyntaxWarning, -1, "Substituting font '{0:t}' for '{1:t}'", location->path.get(),
                &nameForWarning());
  return location;
}

FontLocation* GfxFont::substituteStandardFont() {
  const int index = standardSubstituteIndex(descriptorFlags);
  GString name(standardSubstituteNames[index]);
  int face = 0;
  double slant = 0;
  GString* path = globalSettings->findBase14FontFile(&name, &face, &slant);
  if (!path) return nullptr;
  FontLocation* location = FontLocation::fromFile(path, face, slant, false);
  if (!location) return nullptr;
  reportError(errSyntaxWarning, -1, "Substituting font '{0:s}' for '{1:t}'",
              standardSubstituteNames[index], &nameForWarning());
  location->substituteIndex = index;
  return location;
}

namespace {

// The program's character maps by kind: the last Unicode, symbol and Mac Roman ones.
struct TrueTypeCmaps {
  int unicode = -1, symbol = -1, macRoman = -1;

  explicit TrueTypeCmaps(FoFiTrueType* program) {
    for (int i = 0; i < program->getCmapCount(); ++i) {
      const int platform = program->getCmapPlatform(i), encoding = program->getCmapEncoding(i);
      // Platform 3 is Windows and platform 0 Unicode; encoding 5 of platform 0 holds variation
      // sequences instead of plain code mappings, so the range ends at 4.
      if ((platform == 3 && encoding == 1) || (platform == 0 && encoding <= 4))
        unicode = i;
      else if (platform == 3 && encoding == 0)
        symbol = i;
      else if (platform == 1 && encoding == 0)
        macRoman = i;
    }
  }
};

enum class GidMapMode { kMacRoman, kUnicode, kDirect };

// The order of the tests matters: a font without an embedded program but with a stated encoding
// goes by Unicode even when flagged symbolic. kMacRoman and kUnicode are returned only with the
// matching map present, which MacRomanGid and UnicodeGid rely on when they pass its index.
GidMapMode ChooseGidMapMode(const Gfx8BitFont& font, const TrueTypeCmaps& cmaps) {
  if (font.macRomanBase && cmaps.macRoman >= 0) return GidMapMode::kMacRoman;
  if (!font.hasEmbeddedProgram() && font.encodingGiven && cmaps.unicode >= 0)
    return GidMapMode::kUnicode;
  if (font.descriptorFlags & fontSymbolic) return GidMapMode::kDirect;
  if (cmaps.unicode >= 0) return GidMapMode::kUnicode;
  return cmaps.macRoman >= 0 ? GidMapMode::kMacRoman : GidMapMode::kDirect;
}

// Keeps the first unit of a code's text: a code mapped to "fi" gives the value of "f". On failure
// *u is left as it was.
bool FirstUnicode(const Gfx8BitFont& font, int code, unsigned* u) {
  unsigned units[ToUnicodeMap::maxUnits];
  if (font.unicodeMap->mapToUnicode(unsigned(code), units, ToUnicodeMap::maxUnits) <= 0)
    return false;
  *u = units[0];
  return true;
}

// A named glyph through its Mac Roman code, else its name's Unicode value; an unnamed
// one through its text's Unicode value (-1 when it has none).
int MacRomanGid(const Gfx8BitFont& font, FoFiTrueType* program, const TrueTypeCmaps& cmaps,
                int code) {
  const char* name = font.glyphNames[code];
  const bool settings = globalSettings != nullptr;
  unsigned u = 0;
  if (!name)
    return cmaps.unicode >= 0 && FirstUnicode(font, code, &u)
               ? program->mapCodeToGID(cmaps.unicode, int(u))
               : -1;
  const int m = settings ? globalSettings->getMacRomanCharCode(name) : 0;
  if (m != 0) return program->mapCodeToGID(cmaps.macRoman, m);
  if (cmaps.unicode >= 0 && settings && (u = globalSettings->mapNameToUnicode(name)) != 0)
    return program->mapCodeToGID(cmaps.unicode, int(u));
  // Zero or less marks the code as unresolved, and getCodeToGIDMap then tries the name in the
  // program itself.
  return 0;
}

// Through the name's Unicode value, else the text's; -1 when neither has one.
int UnicodeGid(const Gfx8BitFont& font, FoFiTrueType* program, const TrueTypeCmaps& cmaps,
               int code) {
  const char* name = font.glyphNames[code];
  unsigned u = 0;
  if (name && globalSettings) u = globalSettings->mapNameToUnicode(name);
  if (u == 0 && !FirstUnicode(font, code, &u)) return -1;
  return program->mapCodeToGID(cmaps.unicode, int(u));
}

// The code itself in the symbol map (or the first there is), also at 0xF000 + code.
int DirectGid(FoFiTrueType* program, const TrueTypeCmaps& cmaps, int code) {
  const int cmap = cmaps.symbol >= 0     ? cmaps.symbol
                   : cmaps.unicode >= 0  ? cmaps.unicode
                   : cmaps.macRoman >= 0 ? cmaps.macRoman
                                         : 0;
  const int gid = program->mapCodeToGID(cmap, code);
  // Windows symbol fonts commonly place their glyphs at 0xF000 to 0xF0FF, so code 0x41 that finds
  // nothing is tried again as 0xF041.
  return gid != 0 ? gid : program->mapCodeToGID(cmap, 0xf000 + code);
}

}  // namespace

// The caller owns the returned block of 256 entries, or gets null when it cannot be allocated. The
// mode is chosen once, before the loop, as it does not depend on the code.
int* Gfx8BitFont::getCodeToGIDMap(FoFiTrueType* program) const {
  int* map = static_cast<int*>(memAllocN(256, int(sizeof(int))));
  if (!map) return nullptr;
  const TrueTypeCmaps cmaps(program);
  const GidMapMode mode = ChooseGidMapMode(*this, cmaps);
  for (int code = 0; code < 256; ++code) {
    if (mode == GidMapMode::kMacRoman)
      map[code] = MacRomanGid(*this, program, cmaps, code);
    else if (mode == GidMapMode::kUnicode)
      map[code] = UnicodeGid(*this, program, cmaps, code);
    else
      map[code] = DirectGid(program, cmaps, code);
  }
  // Second chance by glyph name for codes left at 0 or -1. It can reach a named glyph that the
  // chosen character map does not list; unnamed codes keep their value.
  for (int code = 0; code < 256; ++code)
    if (map[code] < 1 && glyphNames[code]) map[code] = program->glyphForName(glyphNames[code]);
  return map;
}

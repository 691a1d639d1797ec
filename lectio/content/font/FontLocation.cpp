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

FontLocation* FontLocation::fromFile(GString* path, int faceIndex, double slant, bool composite) {
  std::unique_ptr<GString> owned(path);
  GfxFontType kind;
  switch (identifyFontFile(path->cstr())) {
    case fontFileType1Text:
    case fontFileType1Segmented: kind = fontType1; break;
    case fontFileCFF8Bit: kind = fontType1C; break;
    case fontFileCFFCID: kind = fontCIDType0C; break;
    case fontFileOpenTypeCFF8Bit: kind = fontType1COT; break;
    case fontFileOpenTypeCFFCID: kind = fontCIDType0COT; break;
    case fontFileTrueType:
    case fontFileTrueTypeCollection:
    case fontFileResourceFork: kind = composite ? fontCIDType2 : fontTrueType; break;
    default: return nullptr;
  }
  if ((kind >= fontCIDType0) != composite) return nullptr;
  auto* location = new FontLocation;
  location->where = 1;
  location->kind = kind;
  location->path = std::move(owned);
  location->faceIndex = faceIndex;
  location->slant = slant;
  return location;
}

FontLocation* GfxFont::locateFont(XRefTable* xref) {
  if (fontKind == fontType3) return nullptr;
  const bool composite = isCIDFont();

  if (programRef.num >= 0) {
    ScopedObject program;
    if (xref) xref->fetch(programRef.num, programRef.gen, program.out());
    if (program.get()->isStream()) {
      auto* location = new FontLocation;
      location->kind = fontKind;
      location->programRef = programRef;
      return location;
    }
    reportError(errSyntaxError, -1, "Embedded font object is wrong type");
  }
  if (!globalSettings) return nullptr;

  if (baseFontName) {
    if (GString* path = globalSettings->findFontFile(baseFontName.get()))
      if (FontLocation* location = FontLocation::fromFile(path, 0, 0, composite)) return location;
  }

  if (const char* standard = getStandardName()) {
    GString name(standard);
    int face = 0;
    double slant = 0;
    if (GString* path = globalSettings->findBase14FontFile(&name, &face, &slant))
      if (FontLocation* location = FontLocation::fromFile(path, face, slant, composite))
        return location;
  }

  if (baseFontName) {
    SystemFontKind systemKind = systemFontTrueType;
    int face = 0;
    if (GString* path = globalSettings->findSystemFontFile(baseFontName.get(), &systemKind, &face)) {
      std::unique_ptr<GString> owned(path);
      GfxFontType kind = fontUnknownType;
      if (systemKind == systemFontTrueType || systemKind == systemFontTrueTypeCollection) {
        kind = composite ? fontCIDType2 : fontTrueType;
      } else if (systemKind == systemFontOpenType) {
        const FontFileKind content = identifyFontFile(path->cstr());
        if (composite && content == fontFileOpenTypeCFFCID) kind = fontCIDType0COT;
        else if (composite && content == fontFileTrueType) kind = fontCIDType2;
        else if (!composite && content == fontFileOpenTypeCFF8Bit) kind = fontType1COT;
        else if (!composite && content == fontFileTrueType) kind = fontTrueTypeOT;
      }
      if (kind != fontUnknownType) {
        auto* location = new FontLocation;
        location->where = 1;
        location->kind = kind;
        location->path = std::move(owned);
        location->faceIndex = face;
        return location;
      }
    }
  }

  const GString empty;
  const GString* named = baseFontName ? baseFontName.get() : &empty;
  if (composite) {
    const GString* collection = getCollection();
    GString* path = collection ? globalSettings->findCCFontFile(collection) : nullptr;
    if (!path) return nullptr;
    FontLocation* location = FontLocation::fromFile(path, 0, 0, true);
    if (location)
      reportError(errSyntaxWarning, -1, "Substituting font '{0:t}' for '{1:t}'",
                  location->path.get(), named);
    return location;
  }

  const int index = standardSubstituteIndex(descriptorFlags);
  GString name(standardSubstituteNames[index]);
  int face = 0;
  double slant = 0;
  GString* path = globalSettings->findBase14FontFile(&name, &face, &slant);
  if (!path) return nullptr;
  FontLocation* location = FontLocation::fromFile(path, face, slant, false);
  if (!location) return nullptr;
  reportError(errSyntaxWarning, -1, "Substituting font '{0:s}' for '{1:t}'",
              standardSubstituteNames[index], named);
  location->substituteIndex = index;
  return location;
}

int* Gfx8BitFont::getCodeToGIDMap(FoFiTrueType* program) const {
  int* map = static_cast<int*>(memAllocN(256, int(sizeof(int))));
  if (!map) return nullptr;
  std::fill(map, map + 256, 0);

  int unicodeCmap = -1, symbolCmap = -1, macRomanCmap = -1;
  for (int i = 0; i < program->getCmapCount(); ++i) {
    const int platform = program->getCmapPlatform(i), encoding = program->getCmapEncoding(i);
    if ((platform == 3 && encoding == 1) || (platform == 0 && encoding <= 4)) unicodeCmap = i;
    else if (platform == 3 && encoding == 0) symbolCmap = i;
    else if (platform == 1 && encoding == 0) macRomanCmap = i;
  }

  enum { macRomanMode, unicodeMode, directMode } mode;
  if (macRomanBase && macRomanCmap >= 0) mode = macRomanMode;
  else if (!hasEmbeddedProgram() && encodingGiven && unicodeCmap >= 0) mode = unicodeMode;
  else if (!(descriptorFlags & fontSymbolic))
    mode = unicodeCmap >= 0 ? unicodeMode : macRomanCmap >= 0 ? macRomanMode : directMode;
  else mode = directMode;

  auto firstUnicode = [this](int code, unsigned* u) {
    unsigned units[ToUnicodeMap::maxUnits];
    if (unicodeMap->mapToUnicode(unsigned(code), units, ToUnicodeMap::maxUnits) <= 0) return false;
    *u = units[0];
    return true;
  };
  const bool settings = globalSettings != nullptr;
  for (int code = 0; code < 256; ++code) {
    const char* name = glyphNames[code];
    unsigned u = 0;
    if (mode == macRomanMode) {
      if (name) {
        const int m = settings ? globalSettings->getMacRomanCharCode(name) : 0;
        if (m != 0) map[code] = program->mapCodeToGID(macRomanCmap, m);
        else if (unicodeCmap >= 0 && settings && (u = globalSettings->mapNameToUnicode(name)) != 0)
          map[code] = program->mapCodeToGID(unicodeCmap, int(u));
      } else {
        map[code] = unicodeCmap >= 0 && firstUnicode(code, &u)
                        ? program->mapCodeToGID(unicodeCmap, int(u))
                        : -1;
      }
    } else if (mode == unicodeMode) {
      if (name && settings) u = globalSettings->mapNameToUnicode(name);
      if (u == 0 && !firstUnicode(code, &u)) {
        map[code] = -1;
        continue;
      }
      map[code] = program->mapCodeToGID(unicodeCmap, int(u));
    } else {
      const int cmap = symbolCmap >= 0   ? symbolCmap
                       : unicodeCmap >= 0 ? unicodeCmap
                       : macRomanCmap >= 0 ? macRomanCmap
                                           : 0;
      map[code] = program->mapCodeToGID(cmap, code);
      if (map[code] == 0) map[code] = program->mapCodeToGID(cmap, 0xf000 + code);
    }
  }
  for (int code = 0; code < 256; ++code)
    if (map[code] < 1 && glyphNames[code]) map[code] = program->glyphForName(glyphNames[code]);
  return map;
}

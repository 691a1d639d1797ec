#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <tessel/LocaleFreeText.h>

#include "content/BuiltinEncodings.h"
#include "content/ScopedObject.h"
#include "content/StandardFontTables.h"
#include "content/font/FoFiType1.h"
#include "content/font/FoFiType1C.h"
#include "content/font/GfxFont.h"
#include "core/ErrorReport.h"
#include "core/GlobalSettings.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/ToUnicodeMap.h"

namespace {

bool isHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool isHexLetter(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return NSLocaleFree::AsciiAlpha(static_cast<unsigned char>(c));
}

// Leading digits of s in the given base, capped so that it cannot overflow.
long leadingNumber(const char* s, int base) {
  long n = 0;
  for (; *s; ++s) {
    int digit;
    if (isDigit(*s))
      digit = *s - '0';
    else if (base == 16 && isHexLetter(*s))
      digit = (NSLocaleFree::AsciiLower(*s) - 'a') + 10;
    else
      break;
    if (digit >= base) break;
    n = n * base + digit;
    if (n > 0x7fffffffL / 16) return -1;
  }
  return n;
}

// Where the two hexadecimal digits of a name such as "F1" or "cA3" start; null for
// other names.
const char* hexDigitsOfName(const char* name) {
  const size_t n = std::strlen(name);
  if (n == 3 && isLetter(name[0]) && isHex(name[1]) && isHex(name[2])) return name + 1;
  if (n == 2 && isHex(name[0]) && isHex(name[1])) return name;
  return nullptr;
}

// Names such as "F1" or "cA3": two hexadecimal digits of which one is a letter.
bool looksLikeHexName(const char* name) {
  const char* digits = hexDigitsOfName(name);
  return digits && (isHexLetter(digits[0]) || isHexLetter(digits[1]));
}

// Where the digits of a decimal name such as "65", "g65" or "cid65" start (names of bare
// digits only when the font's names are not hexadecimal); null for other names.
const char* decimalDigitsOfName(const char* name, bool hexNames) {
  const size_t n = std::strlen(name);
  if (!hexNames && n >= 2 && n <= 4 && isDigit(name[0]) && isDigit(name[1])) return name;
  if (n >= 3 && n <= 5 && isDigit(name[1]) && isDigit(name[2])) return name + 1;
  if (n >= 4 && n <= 6 && isDigit(name[2]) && isDigit(name[3])) return name + 2;
  return nullptr;
}

// The code point a numeric glyph name stands for ("g65", "uni0041", "F1"), or -1.
long numericNameValue(const char* name, bool hexNames) {
  if (const char* digits = hexNames ? hexDigitsOfName(name) : nullptr)
    return leadingNumber(digits, 16);
  if (const char* digits = decimalDigitsOfName(name, hexNames)) return leadingNumber(digits, 10);
  if (std::strlen(name) >= 7 && std::strncmp(name, "uni", 3) == 0 && isHex(name[3]) &&
      isHex(name[4]) && isHex(name[5]) && isHex(name[6]))
    return leadingNumber(name + 3, 16);
  return -1;
}

const StandardFontMetrics* standardMetricsNamed(const char* name) {
  for (StandardFontMetrics& row : standardFontMetrics)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

unsigned mapNameToUnicode(const char* name) {
  return globalSettings ? globalSettings->mapNameToUnicode(name) : 0;
}

}  // namespace

// An embedded Type 1 or Type 1C program, parsed for its name and built-in encoding;
// the encoding's names live as long as the parser.
struct Gfx8BitFont::EmbeddedProgram {
  struct Free {
    void operator()(unsigned char* bytes) const { memFree(bytes); }
  };
  std::unique_ptr<unsigned char, Free> bytes;
  int length = 0;
  std::unique_ptr<FoFiType1> type1;
  std::unique_ptr<FoFiType1C> type1C;
};

// The standard font the name stands for (spaces ignored), and its metrics.
const StandardFontMetrics* Gfx8BitFont::findStandardMetrics() {
  if (!baseFontName) return nullptr;
  std::string squeezed;
  for (int i = 0; i < baseFontName->length(); ++i)
    if (baseFontName->byteAt(i) != ' ') squeezed += baseFontName->byteAt(i);
  standardAlias = findStandardFontAlias(squeezed.c_str());
  return standardAlias ? standardMetricsNamed(standardAlias) : nullptr;
}

void Gfx8BitFont::applyStandardMetrics(const StandardFontMetrics* standard) {
  ascender = statedAscender = standard->ascent * 0.001;
  descender = standard->descent * 0.001;
  for (int i = 0; i < 4; ++i) fontBox[i] = standard->box[i] * 0.001;
}

void Gfx8BitFont::readFontMatrix(PdfDict* fontDict) {
  ScopedObject value;
  if (!fontDict->lookup("FontMatrix", value.out())->isArray()) return;
  PdfArray* matrix = value.get()->getArray();
  for (int i = 0; i < 6 && i < matrix->count(); ++i) {
    ScopedObject element;
    if (matrix->get(i, element.out())->isNum()) fontMatrix[i] = element.get()->getNum();
  }
}

void Gfx8BitFont::readType3Procedures(PdfDict* fontDict) {
  ScopedObject value;
  if (fontDict->lookup("FontBBox", value.out())->isArray()) {
    PdfArray* box = value.get()->getArray();
    for (int i = 0; i < 4 && i < box->count(); ++i) {
      ScopedObject element;
      if (box->get(i, element.out())->isNum()) fontBox[i] = element.get()->getNum();
    }
  }
  if (fontDict->lookup("CharProcs", value.out())->isDict())
    value.get()->copy(&glyphProcs);
  else
    reportError(errSyntaxError, -1, "Missing or invalid CharProcs dictionary in Type 3 font");
  if (fontDict->lookup("Resources", value.out())->isDict()) value.get()->copy(&glyphResources);
}

// The base encoding the font's Encoding names, directly or as BaseEncoding; null for
// none.
const char* const* Gfx8BitFont::namedBaseEncoding(PdfObject* encoding) {
  ScopedObject baseName;
  if (encoding->isDict())
    encoding->getDict()->lookup("BaseEncoding", baseName.out());
  else
    encoding->copy(baseName.out());
  const char* const* baseEncoding = nullptr;
  if (baseName.get()->isName("MacRomanEncoding")) {
    baseEncoding = macRomanEncodingNames;
    macRomanBase = 1;
  } else if (baseName.get()->isName("MacExpertEncoding")) {
    baseEncoding = macExpertEncodingNames;
  } else if (baseName.get()->isName("WinAnsiEncoding")) {
    baseEncoding = winAnsiEncodingNames;
  }
  if (baseEncoding) encodingGiven = 1;
  return baseEncoding;
}

// Reads an embedded Type 1 or Type 1C program into program, keeps its font name and
// answers its built-in encoding (null when there is none or it does not parse).
const char* const* Gfx8BitFont::readProgramEncoding(XRefTable* xref, EmbeddedProgram* program) {
  if ((fontKind != fontType1 && fontKind != fontType1C) || !hasEmbeddedProgram()) return nullptr;
  int& length = program->length;
  program->bytes.reset(readFontProgram(xref, &length));
  unsigned char* bytes = program->bytes.get();
  if (!bytes) return nullptr;
  const char* name = nullptr;
  const char* const* builtin = nullptr;
  if (fontKind == fontType1) {
    program->type1.reset(new FoFiType1(bytes, length));
    name = program->type1->getFontName();
    builtin = program->type1->getBuiltinEncoding();
  } else {
    program->type1C.reset(FoFiType1C::make(bytes, length));
    if (!program->type1C) return nullptr;
    name = program->type1C->getFontName();
    builtin = program->type1C->getBuiltinEncoding();
  }
  if (name) programName.reset(new GString(name));
  return builtin;
}

// A program's names are copied, static ones borrowed; a Type 1C program's gaps take
// the standard encoding's names.
void Gfx8BitFont::copyBaseEncoding(const char* const* baseEncoding) {
  for (int code = 0; code < 256; ++code) setGlyphName(code, baseEncoding[code], baseFromProgram);
  if (fontKind == fontType1C && hasEmbeddedProgram() && baseFromProgram)
    for (int code = 0; code < 256; ++code)
      if (!glyphNames[code]) setGlyphName(code, standardEncodingNames[code], false);
}

void Gfx8BitFont::applyDifferences(PdfObject* encoding) {
  if (!encoding->isDict()) return;
  ScopedObject differences;
  if (!encoding->getDict()->lookup("Differences", differences.out())->isArray()) return;
  encodingGiven = 1;
  PdfArray* diffs = differences.get()->getArray();
  int code = 0;
  for (int i = 0; i < diffs->count(); ++i) {
    ScopedObject element;
    diffs->get(i, element.out());
    if (element.get()->isInt()) {
      code = element.get()->getInt();
    } else if (element.get()->isName()) {
      if (unsigned(code) <= 255) setGlyphName(code, element.get()->getName(), true);
      // Past the last code nothing more can be named; stay there rather than wrap round.
      if (code < 256) ++code;
    } else {
      reportError(errSyntaxError, -1, "Wrong type in font encoding resource differences ({0:s})",
                  element.get()->getTypeName());
    }
  }
}

Gfx8BitFont::Gfx8BitFont(XRefTable* xref, const char* resourceName_, PdfRef identity,
                         GString* baseFontName_, GfxFontType kind, PdfRef programRef_,
                         PdfDict* fontDict)
    : GfxFont(resourceName_, identity, baseFontName_, kind, programRef_) {
  glyphProcs.initNull();
  glyphResources.initNull();

  // 1. The standard font the name stands for, and its metrics.
  const StandardFontMetrics* standard = findStandardMetrics();
  if (standard) {
    missingGlyphWidth = standard->missingWidth;
    applyStandardMetrics(standard);
  } else {
    missingGlyphWidth = 0;
    ascender = statedAscender = 0.75;
    descender = -0.25;
  }

  // 2. The descriptor; a standard font's own metrics stand over it.
  readDescriptor(xref, fontDict);
  if (standard) applyStandardMetrics(standard);

  // 3 and 4. Font matrix; Type 3 glyph procedures.
  readFontMatrix(fontDict);
  if (fontKind == fontType3) readType3Procedures(fontDict);

  // 5. The base encoding the font names.
  ScopedObject encoding;
  fontDict->lookup("Encoding", encoding.out());
  const char* const* baseEncoding = namedBaseEncoding(encoding.get());

  // 6. An embedded Type 1 or Type 1C program: its name and built-in encoding.
  EmbeddedProgram program;
  const char* const* builtin = readProgramEncoding(xref, &program);
  if (!baseEncoding && (program.type1 || program.type1C)) {
    baseEncoding = builtin;
    baseFromProgram = 1;
  }

  // 7. Still none: the standard font's own, or the kind's default.
  if (!baseEncoding) {
    if (standard && !hasEmbeddedProgram()) {
      baseEncoding = standard->baseEncoding;
      encodingGiven = 1;
    } else {
      baseEncoding = fontKind == fontTrueType ? winAnsiEncodingNames : standardEncodingNames;
    }
  }

  // 8 and 9. Copy the base encoding, then the differences.
  copyBaseEncoding(baseEncoding);
  applyDifferences(encoding.get());
  // The parsers go before the bytes they read; the bytes are kept for the font's first use.
  program.type1.reset();
  program.type1C.reset();
  keepProgram(program.bytes.release(), program.length);

  // 10 to 14. Unicode text of every code.
  buildUnicodeMap(fontDict);

  // 15. Advances.
  readWidths(fontDict, standard);
  valid = 1;
}

Gfx8BitFont::~Gfx8BitFont() {
  for (int code = 0; code < 256; ++code)
    if (glyphNameOwned[code]) memFree(const_cast<char*>(glyphNames[code]));
  if (unicodeMap) unicodeMap->decRefCount();
  glyphProcs.free();
  glyphResources.free();
}

void Gfx8BitFont::setGlyphName(int code, const char* name, bool copy) {
  if (glyphNameOwned[code]) memFree(const_cast<char*>(glyphNames[code]));
  glyphNameOwned[code] = copy && name;
  glyphNames[code] = glyphNameOwned[code] ? copyCString(name) : name;
}

void Gfx8BitFont::buildUnicodeMap(PdfDict* fontDict) {
  unsigned units[256] = {};
  bool unmappedNames = false, hexNames = false;
  for (int code = 0; code < 256; ++code) {
    const char* name = glyphNames[code];
    if (!name) continue;
    units[code] = mapNameToUnicode(name);
    if (units[code] == 0 && std::strcmp(name, ".notdef") != 0) {
      unmappedNames = true;
      if (looksLikeHexName(name)) hexNames = true;
    }
  }
  numericNamesMapped = 0;
  if (unmappedNames) {
    if (globalSettings && globalSettings->getMapNumericCharNames()) {
      for (int code = 0; code < 256; ++code) {
        const char* name = glyphNames[code];
        if (!name || units[code] != 0 || std::strcmp(name, ".notdef") == 0) continue;
        const long n = numericNameValue(name, hexNames);
        if (n >= 0 && n <= 0xffff) {
          units[code] = unsigned(n);
          numericNamesMapped = 1;
        }
      }
    } else if (globalSettings && globalSettings->getMapUnknownCharNames()) {
      for (int code = 0; code < 256; ++code)
        if (units[code] == 0) units[code] = unsigned(code);
    }
  }
  unicodeMap = ToUnicodeMap::make8Bit(units);
  loadToUnicode(fontDict, 8, unicodeMap);

  ToUnicodeMap* remap = baseFontName && globalSettings
                            ? globalSettings->getUnicodeToUnicode(baseFontName.get())
                            : nullptr;
  if (remap) {
    unsigned remapped[256] = {};
    for (int code = 0; code < 256; ++code) {
      unsigned u[ToUnicodeMap::maxUnits], v[ToUnicodeMap::maxUnits];
      if (unicodeMap->mapToUnicode(unsigned(code), u, ToUnicodeMap::maxUnits) > 0 &&
          remap->mapToUnicode(u[0], v, ToUnicodeMap::maxUnits) > 0)
        remapped[code] = v[0];
    }
    unicodeMap->decRefCount();
    unicodeMap = ToUnicodeMap::make8Bit(remapped);
    remap->decRefCount();
  }
}

void Gfx8BitFont::readWidths(PdfDict* fontDict, const StandardFontMetrics* standard) {
  for (double& w : advanceWidths) w = missingGlyphWidth * 0.001;
  ScopedObject value;
  int first = fontDict->lookup("FirstChar", value.out())->isInt() ? value.get()->getInt() : 0;
  if (first < 0 || first > 255) first = 0;
  int last = fontDict->lookup("LastChar", value.out())->isInt() ? value.get()->getInt() : 255;
  if (last < 0 || last > 255) last = 255;
  const double scale = fontKind == fontType3 ? fontMatrix[0] : 0.001;

  ScopedObject widths;
  if (fontDict->lookup("Widths", widths.out())->isArray()) {
    descriptorFlags |= fontFixedWidth;
    PdfArray* array = widths.get()->getArray();
    if (array->count() < last - first + 1) last = first + array->count() - 1;
    for (int code = first; code <= last; ++code) {
      ScopedObject element;
      if (!array->get(code - first, element.out())->isNum()) continue;
      advanceWidths[code] = element.get()->getNum() * scale;
      if (std::fabs(advanceWidths[code] - advanceWidths[first]) > 0.00001)
        descriptorFlags &= ~fontFixedWidth;
    }
    return;
  }
  const StandardFontMetrics* metrics =
      standard ? standard : standardSubstituteMetrics[standardSubstituteIndex(descriptorFlags)];
  const StandardFontWidths* table = metrics ? metrics->widths : nullptr;
  if (!table) return;
  unsigned short w;
  if (table->getWidth("space", &w)) advanceWidths[32] = w * 0.001;
  for (int code = 0; code < 256; ++code)
    if (glyphNames[code] && table->getWidth(glyphNames[code], &w)) advanceWidths[code] = w * 0.001;
}

int Gfx8BitFont::getNextChar(const char* bytes, int len, unsigned* code, unsigned* u, int uSize,
                             int* uLen, double* dx, double* dy, double* ox, double* oy) const {
  (void)len;
  const unsigned c = static_cast<unsigned char>(bytes[0]);
  *code = c;
  *uLen = unicodeMap->mapToUnicode(c, u, uSize);
  *dx = advanceWidths[c];
  *dy = *ox = *oy = 0;
  return 1;
}

bool Gfx8BitFont::isUnicodeMappingUnreliable() const {
  if (isSymbolFontName()) return false;
  if (hasEmbeddedProgram()) {
    if (fontKind >= fontType1 && fontKind <= fontType1COT)
      return !(hasToUnicodeStream || (encodingGiven && !numericNamesMapped));
    if (fontKind >= fontType3 && fontKind <= fontTrueTypeOT)
      return !(hasToUnicodeStream || encodingGiven);
    return !hasToUnicodeStream;
  }
  return !(hasToUnicodeStream || encodingGiven);
}

PdfObject* Gfx8BitFont::getGlyphProcRaw(int code, PdfObject* out) const {
  if (code >= 0 && code < 256 && glyphNames[code] && glyphProcs.isDict())
    return glyphProcs.getDict()->lookupRaw(glyphNames[code], out);
  return out->initNull();
}

PdfDict* Gfx8BitFont::getGlyphResources() const {
  return glyphResources.isDict() ? glyphResources.getDict() : nullptr;
}

ToUnicodeMap* Gfx8BitFont::getToUnicode() const {
  unicodeMap->incRefCount();
  return unicodeMap;
}

/*
 * Builds a composite font from its Type 0 dictionary and first descendant, then decodes strings
 * with it. build reads the character collection early, because both the Unicode map and the code
 * map depend on it. The width readers turn the PDF arrays into range lists with an index over
 * each; getNextChar takes a code through the code map to a CID, and the CID through those indexes
 * to advances. Text is looked up by raw code or by CID, depending on where the Unicode map came
 * from.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "content/ScopedObject.h"
#include "content/font/GfxFont.h"
#include "core/CMap.h"
#include "core/ErrorReport.h"
#include "core/GlobalSettings.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/ToUnicodeMap.h"

namespace {

// The CIDs of a range written as two integers. CIDs are never negative: a negative start
// covers from 0, and a range ending below 0 holds none (its first lies above its last).
std::pair<unsigned, unsigned> cidSpan(int first, int last) {
  // Example: -3 to 7 becomes 0 to 7, and -9 to -2 becomes 1 to 0, which contains no CID. A plain
  // cast would turn -3 into 4294967293.
  if (last < 0) return {1u, 0u};
  return {unsigned(std::max(first, 0)), unsigned(last)};
}

}  // namespace

GfxCIDFont::GfxCIDFont(XRefTable* xref, const char* resourceName_, PdfRef identity,
                       GString* baseFontName_, GfxFontType kind, PdfRef programRef_,
                       PdfDict* fontDict)
    : GfxFont(resourceName_, identity, baseFontName_, kind, programRef_) {
  missingGlyphWidth = 0;
  ascender = statedAscender = 0.95;
  descender = -0.35;
  if (build(xref, fontDict)) {
    valid = 1;
  } else {
    reportError(errSyntaxError, -1, "Failed to parse font object for '{0:t}'",
                baseFontName ? baseFontName.get() : nullptr);
  }
}

GfxCIDFont::~GfxCIDFont() {
  if (codeMap) codeMap->decRefCount();
  if (unicodeMap) unicodeMap->decRefCount();
}

bool GfxCIDFont::build(XRefTable* xref, PdfDict* fontDict) {
  ScopedObject descendants, descendantObj;
  if (!fontDict->lookup("DescendantFonts", descendants.out())->isArray() ||
      descendants.get()->getArray()->count() == 0) {
    reportError(errSyntaxError, -1, "Missing or empty DescendantFonts entry in Type 0 font");
    return false;
  }
  if (!descendants.get()->getArray()->get(0, descendantObj.out())->isDict()) {
    reportError(errSyntaxError, -1, "Bad descendant font in Type 0 font");
    return false;
  }
  PdfDict* descendant = descendantObj.get()->getDict();
  readDescriptor(xref, descendant);
  if (!readCharacterCollection(descendant)) return false;
  loadUnicodeMap(fontDict);
  applyUnicodeRemap();

  ScopedObject encoding;
  if (fontDict->lookup("Encoding", encoding.out())->isNull()) {
    reportError(errSyntaxError, -1, "Missing Encoding entry in Type 0 font");
    return false;
  }
  codeMap = CMap::parse(characterCollection.get(), encoding.get());
  if (!codeMap) return false;
  // Has to come before readCidToGlyphMap, which clears the flag when the font brings its own glyph
  // table.
  identityEncodingAdobe =
      encoding.get()->isName("Identity-H") && characterCollection->compare("Adobe-Identity") == 0;
  readCidToGlyphMap(descendant);
  readDefaultMetrics(descendant);
  readWidths(descendant);
  readVerticalWidths(descendant);
  return true;
}

// "Registry-Ordering" of the descendant's CIDSystemInfo.
bool GfxCIDFont::readCharacterCollection(PdfDict* descendant) {
  ScopedObject info, registry, ordering;
  if (!descendant->lookup("CIDSystemInfo", info.out())->isDict()) {
    reportError(errSyntaxError, -1, "Missing CIDSystemInfo dictionary in Type 0 descendant font");
    return false;
  }
  if (!info.get()->getDict()->lookup("Registry", registry.out())->isString() ||
      !info.get()->getDict()->lookup("Ordering", ordering.out())->isString()) {
    reportError(errSyntaxError, -1, "Invalid CIDSystemInfo dictionary in Type 0 descendant font");
    return false;
  }
  // Registry "Adobe" and ordering "Japan1" give "Adobe-Japan1", the form that the comparisons in
  // this class expect.
  characterCollection.reset(new GString(registry.get()->getString()));
  characterCollection->append('-')->append(ordering.get()->getString());
  return true;
}

// Unicode: the font's own stream by code, else the collection's map by CID.
void GfxCIDFont::loadUnicodeMap(PdfDict* fontDict) {
  collectionMapUsed = 0;
  unicodeMap = loadToUnicode(fontDict, 16, nullptr);
  if (unicodeMap) return;
  // From here on the map is keyed by CID; getNextChar reads this flag to choose between the raw
  // code and the CID.
  unicodeByCode = 0;
  if (characterCollection->compare("Adobe-Identity") == 0 ||
      characterCollection->compare("Adobe-UCS") == 0) {
    unicodeMap = ToUnicodeMap::makeIdentity();
    return;
  }
  unicodeMap =
      globalSettings ? globalSettings->getCidToUnicode(characterCollection.get()) : nullptr;
  if (unicodeMap) {
    collectionMapUsed = 1;
    return;
  }
  reportError(errSyntaxError, -1, "Unknown character collection '{0:t}'",
              characterCollection.get());
  unicodeMap = ToUnicodeMap::makeIdentity();
}

// A Unicode-to-Unicode map the settings give for the font's name applies over the text.
void GfxCIDFont::applyUnicodeRemap() {
  // Holds a reference that must end up in one place: it is either stored as unicodeMap or dropped
  // at the end.
  ToUnicodeMap* remap =
      baseFontName && globalSettings ? globalSettings->getUnicodeToUnicode(baseFontName.get()) : nullptr;
  if (!remap) return;
  if (!unicodeMap) {
    unicodeMap = remap;
    return;
  }
  if (unicodeMap->isIdentity()) {
    unicodeMap->decRefCount();
    unicodeMap = remap;
    return;
  }
  // The collection's map is shared through the settings' cache: remap a copy.
  if (collectionMapUsed) {
    if (ToUnicodeMap* own = ToUnicodeMap::fromCollection(characterCollection.get())) {
      unicodeMap->decRefCount();
      unicodeMap = own;
    }
  }
  for (unsigned code = 0; code < unicodeMap->getLength(); ++code) {
    unsigned u[ToUnicodeMap::maxUnits], v[ToUnicodeMap::maxUnits];
    if (unicodeMap->mapToUnicode(code, u, ToUnicodeMap::maxUnits) <= 0) continue;
    // Looks up the first unit of the text alone, and the result replaces the whole entry. An entry
    // the remap does not know keeps its text.
    const int n = remap->mapToUnicode(u[0], v, ToUnicodeMap::maxUnits);
    if (n > 0) unicodeMap->setMapping(code, v, n);
  }
  remap->decRefCount();
}

void GfxCIDFont::readCidToGlyphMap(PdfDict* descendant) {
  identityCidToGlyph = 0;
  ScopedObject cidToGid;
  descendant->lookup("CIDToGIDMap", cidToGid.out());
  if (cidToGid.get()->isStream()) {
    Stream* stream = cidToGid.get()->getStream();
    stream->reset();
    // The index is the CID and the value the glyph, stored high byte first: bytes 0x01 0x2C give
    // glyph 300. A single byte left at the end adds no entry.
    cidToGlyph.reserve(64);
    int high, low;
    // CIDs stop at 65535, so later pairs name nothing; a compressed stream could
    // otherwise grow the map by gigabytes.
    while (cidToGlyph.size() < kMaxCidToGlyphEntries && (high = stream->getChar()) >= 0 &&
           (low = stream->getChar()) >= 0)
      cidToGlyph.push_back((high << 8) | low);
    stream->close();
    // With a table of its own the font no longer maps codes straight to glyphs, so the flag build
    // set is withdrawn.
    identityEncodingAdobe = 0;
  } else if (cidToGid.get()->isName("Identity")) {
    identityCidToGlyph = 1;
  } else if (!cidToGid.get()->isNull()) {
    reportError(errSyntaxError, -1, "Invalid CIDToGIDMap entry in CID font");
  }
}

// "DW" and "DW2": the advances of CIDs the width arrays leave out.
void GfxCIDFont::readDefaultMetrics(PdfDict* descendant) {
  ScopedObject dw;
  // PDF widths are in thousandths, so DW 500 gives 0.5; any other type leaves the default as it
  // was.
  if (descendant->lookup("DW", dw.out())->isInt()) defaultAdvance = dw.get()->getInt() * 0.001;
  ScopedObject dw2;
  if (!descendant->lookup("DW2", dw2.out())->isArray() || dw2.get()->getArray()->count() != 2)
    return;
  // The origin's height comes first, then the vertical advance: [880 -1000] gives 0.88 and -1.0.
  ScopedObject element;
  if (dw2.get()->getArray()->get(0, element.out())->isNum())
    defaultOriginY = element.get()->getNum() * 0.001;
  if (dw2.get()->getArray()->get(1, element.out())->isNum())
    defaultVerticalAdvance = element.get()->getNum() * 0.001;
}

void GfxCIDFont::readWidths(PdfDict* descendant) {
  ScopedObject widths;
  if (!descendant->lookup("W", widths.out())->isArray()) return;
  PdfArray* w = widths.get()->getArray();
  const int length = w->count();
  int i = 0;
  // Entries take two forms, "first last width" and "first [w1 w2 ...]", told apart by the second
  // element. After a bad start the loop moves on by one element to look for the next usable entry.
  while (i + 1 < length) {
    ScopedObject a, b;
    w->get(i, a.out());
    w->get(i + 1, b.out());
    if (!a.get()->isInt()) {
      reportError(errSyntaxError, -1, "Bad widths array in Type 0 font");
      i += 1;
    } else if (b.get()->isInt()) {
      ScopedObject c;
      if (i + 2 < length && w->get(i + 2, c.out())->isNum()) {
        const auto [first, last] = cidSpan(a.get()->getInt(), b.get()->getInt());
        advanceRanges.push_back({first, last, c.get()->getNum() * 0.001});
      } else {
        reportError(errSyntaxError, -1, "Bad widths array in Type 0 font");
      }
      // A full triple is skipped even when its width is not a number. With fewer than three
      // elements left, a step of 1 ends the loop.
      i += i + 2 < length ? 3 : 1;
    } else if (b.get()->isArray()) {
      PdfArray* list = b.get()->getArray();
      // A negative start wraps round as unsigned and climbs back: for -1 [500 600], the 600 lands
      // on CID 0.
      unsigned cid = unsigned(a.get()->getInt());
      for (int j = 0; j < list->count(); ++j) {
        ScopedObject element;
        if (list->get(j, element.out())->isNum()) {
          advanceRanges.push_back({cid, cid, element.get()->getNum() * 0.001});
          ++cid;
        } else {
          reportError(errSyntaxError, -1, "Bad widths array in Type 0 font");
        }
      }
      i += 2;
    } else {
      reportError(errSyntaxError, -1, "Bad widths array in Type 0 font");
      i += 1;
    }
  }  advanceIndex_.buildOver(advanceRanges);
}

void GfxCIDFont::readVerticalWidths(PdfDict* descendant) {
  ScopedObject widths;
  if (!descendant->lookup("W2", widths.out())->isArray()) return;
  PdfArray* w = widths.get()->getArray();
  const int length = w->count();
  auto bad = []() { reportError(errSyntaxError, -1, "Bad widths (W2) array in Type 0 font"); };
  int i = 0;
  while (i + 1 < length) {
    ScopedObject a, b;
    w->get(i, a.out());
    w->get(i + 1, b.out());
    if (a.get()->isInt() && b.get()->isInt()) {
      // The range form needs five elements; near the end of the array the loop steps by one, as a
      // shorter list form may still follow.
      if (i + 4 >= length) {
        bad();
        i += 1;
        continue;
      }
      ScopedObject v[3];
      bool numbers = true;
      for (int k = 0; k < 3; ++k) numbers = w->get(i + 2 + k, v[k].out())->isNum() && numbers;
      if (numbers) {
        const auto [first, last] = cidSpan(a.get()->getInt(), b.get()->getInt());
        verticalRanges.push_back({first, last, v[0].get()->getNum() * 0.001,
                                  v[1].get()->getNum() * 0.001, v[2].get()->getNum() * 0.001});
      } else {
        bad();
      }
      i += 5;
    } else if (a.get()->isInt() && b.get()->isArray()) {
      PdfArray* list = b.get()->getArray();
      unsigned cid = unsigned(a.get()->getInt());
      // Values come in threes: advance, then origin x and y. 7 [-900 500 800] gives CID 7 the
      // values -0.9, 0.5 and 0.8; one or two values left over are ignored.
      for (int j = 0; j + 2 < list->count(); j += 3) {
        ScopedObject v[3];
        bool numbers = true;
        for (int k = 0; k < 3; ++k) numbers = list->get(j + k, v[k].out())->isNum() && numbers;
        if (!numbers) {
          bad();
          continue;
        }
        verticalRanges.push_back({cid, cid, v[0].get()->getNum() * 0.001,
                                  v[1].get()->getNum() * 0.001, v[2].get()->getNum() * 0.001});
        ++cid;
      }
      i += 2;
    } else {
      bad();
      i += 1;
    }
  }  verticalIndex_.buildOver(verticalRanges);
}

// The code map's collection wins over the descendant's, and substituteCollectionFont picks its
// file by it.
const GString* GfxCIDFont::getCollection() const {
  return codeMap ? codeMap->getCollection() : characterCollection.get();
}

int GfxCIDFont::getWMode() const { return codeMap ? codeMap->getWMode() : 0; }

// Returns the number of bytes used. *code receives the CID, not the raw character code.
int GfxCIDFont::getNextChar(const char* bytes, int len, unsigned* code, unsigned* u, int uSize,
                            int* uLen, double* dx, double* dy, double* ox, double* oy) const {
  *dy = *ox = *oy = 0;
  if (!codeMap) {
    *code = 0;
    *uLen = 0;
    *dx = 0;
    // One byte counts as used even without a code map, so that a caller stepping through a string
    // moves on.
    return 1;
  }
  unsigned raw = 0;
  int used = 1;
  const unsigned cid = codeMap->getCID(bytes, len, &raw, &used);
  *code = cid;
  *uLen = unicodeMap ? unicodeMap->mapToUnicode(unicodeByCode ? raw : cid, u, uSize) : 0;
  // With no text known and the setting on, the CID itself serves as the text; uSize guards the
  // write to u[0].
  if (*uLen == 0 && uSize > 0 && globalSettings && globalSettings->getMapUnknownCharNames()) {
    u[0] = cid;
    *uLen = 1;
  }
  if (getWMode() == 0) {
    *dx = getAdvance(cid);
  } else {
    *dx = 0;
    getVerticalAdvance(cid, dy, ox, oy);
  }
  return used;
}

double GfxCIDFont::getAdvance(unsigned cid) const {
  // find gives a position in advanceRanges, so the list must not change after readWidths has built
  // the index.
  const int found = advanceIndex_.find(cid);
  return found < 0 ? defaultAdvance : advanceRanges[size_t(found)].advance;
}

// A CID outside the W2 ranges gets the default vertical values, with its origin centred: a
// horizontal advance of 1.0 gives an x of 0.5.
void GfxCIDFont::getVerticalAdvance(unsigned cid, double* vy, double* vx, double* originY) const {
  const int found = verticalIndex_.find(cid);
  if (found >= 0) {
    const VerticalRange& r = verticalRanges[size_t(found)];
    *vy = r.advance;
    *vx = r.originX;
    *originY = r.originY;
    return;
  }
  *vy = defaultVerticalAdvance;
  *vx = getAdvance(cid) / 2;
  *originY = defaultOriginY;
}

bool GfxCIDFont::isUnicodeMappingUnreliable() const {
  if (isSymbolFontName()) return false;
  // A collection map counts as reliable for an embedded composite program; without one, a
  // ToUnicode stream is required.
  if (hasEmbeddedProgram() && fontKind >= fontCIDType0 && fontKind <= fontCIDType2OT)
    return !(hasToUnicodeStream || collectionMapUsed);
  return !hasToUnicodeStream;
}

// Hands the caller a reference of its own to release; null when there is no map.
ToUnicodeMap* GfxCIDFont::getToUnicode() const {
  if (unicodeMap) unicodeMap->incRefCount();
  return unicodeMap;
}

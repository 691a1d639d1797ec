// PDF fonts: the fonts of a resource dictionary turned into objects that cut
// text strings into characters with their Unicode text and advances, and that
// carry what a renderer needs to find and address the font program.
//
// GfxFont is the shared part; Gfx8BitFont the simple fonts (one byte per
// character), GfxCIDFont the composite Type 0 fonts. GfxFontDict holds the fonts
// of one resource dictionary by resource name.
//
// Owner: a font belongs to exactly one GfxFontDict, which deletes it; the graphics
// state and the interpreter only point to it. ToUnicodeMap and CMap objects are
// reference counted; getToUnicode hands out a reference the caller releases.
// Thread: one document, with its fonts, is used by one thread at a time.
// Failure: problems are reported through reportError and skipped; a font that
// cannot be built is not valid and never leaves its font dictionary.
#ifndef LECTIO_CONTENT_FONT_GFXFONT_H
#define LECTIO_CONTENT_FONT_GFXFONT_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/font/CidRangeIndex.h"
#include "core/GString.h"
#include "core/PdfObject.h"

class CMap;
class FoFiTrueType;
class PdfDict;
class ToUnicodeMap;
class XRefTable;
struct StandardFontMetrics;

enum GfxFontType {
  fontUnknownType = 0,
  fontType1 = 1,
  fontType1C = 2,
  fontType1COT = 3,  // Type 1C inside an OpenType wrapper
  fontType3 = 4,
  fontTrueType = 5,
  fontTrueTypeOT = 6,  // TrueType inside an OpenType wrapper
  fontCIDType0 = 7,
  fontCIDType0C = 8,
  fontCIDType0COT = 9,
  fontCIDType2 = 10,
  fontCIDType2OT = 11,
};

// Descriptor flag bits read by the fonts.
const int fontFixedWidth = 1 << 0;
const int fontSerif = 1 << 1;
const int fontSymbolic = 1 << 2;
const int fontItalic = 1 << 6;
const int fontBold = 1 << 18;

// Where a font's program was found. Made by GfxFont::locateFont; the caller owns it.
struct FontLocation {
  int where = 0;  // 0 embedded in the PDF file, 1 a font file on disk
  GfxFontType kind = fontUnknownType;
  PdfRef programRef{-1, -1};      // embedded only
  std::unique_ptr<GString> path;  // file only
  int faceIndex = 0;
  double slant = 0;
  int substituteIndex = -1;  // 0..11 when a standard substitute was chosen

  // A location for a font file on disk (path taken over): its kind must suit a
  // composite font (7 and above) or a simple one (below 7). Null otherwise.
  static FontLocation* fromFile(GString* path, int faceIndex, double slant, bool composite);
};

class GfxFont {
 public:
  static GfxFont* makeFont(XRefTable* xref, const char* resourceName, PdfRef identity,
                           PdfDict* fontDict);
  static GfxFontType detectFontKind(XRefTable* xref, PdfDict* fontDict, PdfRef* programRef);

  GfxFont(const GfxFont&) = delete;
  GfxFont& operator=(const GfxFont&) = delete;
  virtual ~GfxFont();

  virtual bool isCIDFont() const { return false; }
  virtual int getWMode() const { return 0; }
  // Reads the character at bytes (len bytes left): its code, Unicode text (u,
  // room for uSize code points, count in *uLen), advance and origin offset in
  // text space per unit font size. Answers the bytes the character took.
  virtual int getNextChar(const char* bytes, int len, unsigned* code, unsigned* u, int uSize,
                          int* uLen, double* dx, double* dy, double* ox, double* oy) const = 0;
  virtual bool isUnicodeMappingUnreliable() const = 0;

  // The program's location, or null; the caller owns it.
  FontLocation* locateFont(XRefTable* xref);
  // The embedded program's bytes (free with memFree) and their length, or null. The bytes
  // the font's construction read (a Type 1 or Type 1C program, for its built-in encoding)
  // are handed over by the first call instead of being read again.
  unsigned char* readFontProgram(XRefTable* xref, int* length);
  // The most bytes the fonts of the process keep from their construction, all together;
  // past it a program is freed and read again when it is used.
  static const int keptProgramBudget = 8 << 20;
  // The bytes the fonts of the process keep now.
  static long keptProgramBytes();

  bool isValid() const { return valid; }
  bool hasEmbeddedProgram() const { return programRef.num >= 0; }

  std::unique_ptr<GString> resourceName;
  PdfRef fontRef{0, 0};
  // For a direct dictionary whose identity is a hash of its contents: those contents, which
  // a cache of fonts compares too, since two different dictionaries may share a hash.
  // Empty for every other identity.
  std::string directContentKey;
  std::unique_ptr<GString> baseFontName;  // may be null
  GfxFontType fontKind = fontUnknownType;
  int descriptorFlags = fontSerif;
  std::unique_ptr<GString> programName;  // may be null
  PdfRef programRef{-1, -1};
  double fontMatrix[6] = {1, 0, 0, 1, 0, 0};
  double fontBox[4] = {0, 0, 0, 0};
  double missingGlyphWidth = 0;  // glyph units (thousandths)
  double ascender = 0.95;
  double descender = -0.35;
  double statedAscender = 0.95;
  int hasToUnicodeStream = 0;
  int valid = 0;

 private:
  // The kept bytes and their length, now the caller's (null when none).
  unsigned char* takeKeptProgram(int* length);
  void dropKeptProgram();
  unsigned char* keptProgram = nullptr;  // memAlloc'd, counted in the fonts' budget
  int keptProgramLength = 0;

 protected:
  GfxFont(const char* resourceName, PdfRef identity, GString* baseFontName, GfxFontType kind,
          PdfRef programRef);

  void readDescriptor(XRefTable* xref, PdfDict* dict);
  // Reads the "ToUnicode" stream into existing (merged) or a new map; null
  // when the font has no such stream.
  ToUnicodeMap* loadToUnicode(PdfDict* fontDict, int codeBits, ToUnicodeMap* existing);
  // True when the base font name names a symbol font whose Unicode text is
  // trusted as it stands.
  bool isSymbolFontName() const;
  // The character collection of the font's CMap, for composite fonts.
  virtual const GString* getCollection() const { return nullptr; }
  // Takes the program's bytes (read by the construction) for readFontProgram to hand over;
  // frees them when the fonts' budget has no room for them.
  void keepProgram(unsigned char* bytes, int length);
  // Matched standard font name, for simple fonts.
  virtual const char* getStandardName() const { return nullptr; }

 private:
  // Steps of locateFont (FontLocation.cpp); each answers null to go on to the next.
  FontLocation* locateEmbedded(XRefTable* xref);
  FontLocation* locateConfiguredFile(bool composite);
  FontLocation* locateStandardFile(bool composite);
  FontLocation* locateSystemFont(bool composite);
  FontLocation* substituteCollectionFont();
  FontLocation* substituteStandardFont();
  const GString& nameForWarning() const;
};

class Gfx8BitFont : public GfxFont {
 public:
  Gfx8BitFont(XRefTable* xref, const char* resourceName, PdfRef identity, GString* baseFontName,
              GfxFontType kind, PdfRef programRef, PdfDict* fontDict);
  ~Gfx8BitFont() override;

  int getNextChar(const char* bytes, int len, unsigned* code, unsigned* u, int uSize, int* uLen,
                  double* dx, double* dy, double* ox, double* oy) const override;
  bool isUnicodeMappingUnreliable() const override;

  // The "CharProcs" entry of the code's glyph, unfetched, into out (null object
  // when there is none). Returns out.
  PdfObject* getGlyphProcRaw(int code, PdfObject* out) const;
  PdfDict* getGlyphResources() const;
  ToUnicodeMap* getToUnicode() const;
  // One glyph index per code from a TrueType program's cmaps and glyph names: 0
  // for no glyph, -1 when nothing maps the code. Free with memFree.
  int* getCodeToGIDMap(FoFiTrueType* program) const;

  // The standard font the base font name stands for ("Helvetica" for "Arial"), or null.
  const char* standardAlias = nullptr;
  const char* glyphNames[256] = {};
  bool glyphNameOwned[256] = {};
  ToUnicodeMap* unicodeMap = nullptr;
  int encodingGiven = 0;
  int macRomanBase = 0;
  int baseFromProgram = 0;
  int numericNamesMapped = 0;
  double advanceWidths[256] = {};
  PdfObject glyphProcs;
  PdfObject glyphResources;

 protected:
  const char* getStandardName() const override { return standardAlias; }

 private:
  // The constructor's steps, in order.
  const StandardFontMetrics* findStandardMetrics();
  void applyStandardMetrics(const StandardFontMetrics* standard);
  void readFontMatrix(PdfDict* fontDict);
  void readType3Procedures(PdfDict* fontDict);
  const char* const* namedBaseEncoding(PdfObject* encoding);
  struct EmbeddedProgram;
  const char* const* readProgramEncoding(XRefTable* xref, EmbeddedProgram* program);
  void copyBaseEncoding(const char* const* baseEncoding);
  void applyDifferences(PdfObject* encoding);
  void setGlyphName(int code, const char* name, bool copy);
  void buildUnicodeMap(PdfDict* fontDict);
  void readWidths(PdfDict* fontDict, const StandardFontMetrics* standard);
};

class GfxCIDFont : public GfxFont {
 public:
  GfxCIDFont(XRefTable* xref, const char* resourceName, PdfRef identity, GString* baseFontName,
             GfxFontType kind, PdfRef programRef, PdfDict* fontDict);
  ~GfxCIDFont() override;

  bool isCIDFont() const override { return true; }
  int getWMode() const override;
  int getNextChar(const char* bytes, int len, unsigned* code, unsigned* u, int uSize, int* uLen,
                  double* dx, double* dy, double* ox, double* oy) const override;
  bool isUnicodeMappingUnreliable() const override;

  double getAdvance(unsigned cid) const;
  void getVerticalAdvance(unsigned cid, double* vy, double* vx, double* originY) const;
  ToUnicodeMap* getToUnicode() const;

  struct AdvanceRange {
    unsigned first, last;
    double advance;
  };
  struct VerticalRange {
    unsigned first, last;
    double advance, originX, originY;
  };

  std::unique_ptr<GString> characterCollection;
  CMap* codeMap = nullptr;
  ToUnicodeMap* unicodeMap = nullptr;
  int unicodeByCode = 1;
  double defaultAdvance = 1.0;
  double defaultVerticalAdvance = -1.0;
  double defaultOriginY = 0.88;
  std::vector<AdvanceRange> advanceRanges;
  std::vector<VerticalRange> verticalRanges;
  std::vector<int> cidToGlyph;  // empty when "CIDToGIDMap" is not a stream
  // Entries read from a "CIDToGIDMap" stream at most: one for each CID.
  static constexpr size_t kMaxCidToGlyphEntries = 65536;
  int collectionMapUsed = 0;
  int identityCidToGlyph = 0;
  int identityEncodingAdobe = 0;

 protected:
  const GString* getCollection() const override;

 private:
  bool build(XRefTable* xref, PdfDict* fontDict);
  bool readCharacterCollection(PdfDict* descendant);
  void loadUnicodeMap(PdfDict* fontDict);
  void applyUnicodeRemap();
  void readCidToGlyphMap(PdfDict* descendant);
  void readDefaultMetrics(PdfDict* descendant);
  void readWidths(PdfDict* descendant);
  void readVerticalWidths(PdfDict* descendant);

  CidRangeIndex advanceIndex_;   // over advanceRanges
  CidRangeIndex verticalIndex_;  // over verticalRanges
};

class GfxFontDict {
 public:
  // fontDictRef: the reference the resource's font dictionary was reached by, or null.
  GfxFontDict(XRefTable* xref, const PdfRef* fontDictRef, PdfDict* fontDict);
  GfxFontDict(const GfxFontDict&) = delete;
  GfxFontDict& operator=(const GfxFontDict&) = delete;
  ~GfxFontDict();

  GfxFont* lookup(const char* resourceName) const;
  GfxFont* findByRef(PdfRef ref) const;
  int getNumFonts() const { return static_cast<int>(fonts_.size()); }
  GfxFont* getFont(int i) const { return fonts_[size_t(i)].get(); }

  // The identity of a direct font dictionary without a reference: FNV-1a over
  // its contents, so that identical dictionaries share one identity.
  static int hashDirectFont(const PdfObject* fontDict);
  // The contents of a direct font dictionary as bytes that differ whenever the
  // dictionaries do (unfetched, as the hash reads them).
  static std::string directFontKey(const PdfObject* fontDict);

 private:
  std::vector<std::unique_ptr<GfxFont>> fonts_;  // construction order
  std::unordered_map<std::string, GfxFont*> byName_;
};

#endif  // LECTIO_CONTENT_FONT_GFXFONT_H

/*
 * Works out what kind of font a dictionary describes, builds the matching object, and supplies the
 * steps font classes share: descriptor metrics, the ToUnicode stream and the embedded program's
 * bytes. Control enters at makeFont, whose detectFontKind weighs the Subtype, the descendant, the
 * descriptor's program entry and last the program's own bytes, which win when they are recognised.
 * Bytes read during construction can be set aside with keepProgram, counted in one process-wide
 * total. readFontProgram hands them over once and otherwise reads the stream.
 */
#include "content/font/GfxFont.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>

#include <tessel/LocaleFreeText.h>

#include "content/ScopedObject.h"
#include "content/font/FontFileIdentify.h"
#include "core/ErrorReport.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/ToUnicodeMap.h"
#include "core/XRefTable.h"

namespace {

// Both the size of one read and the free room the buffer must have before it, so the two uses have
// to change together.
const int programBlock = 4096;
const int maxProgramBuffer = 0x3fffffff;

// The kind the content of an embedded program shows, or unknown.
GfxFontType kindFromContent(FontFileKind content, bool composite) {
  // Eight-bit CFF and TrueType content follow composite, but Type 1 is fontType1 and CID-keyed CFF
  // a CID kind whatever the dictionary said. A simple font holding CID-keyed CFF therefore ends up
  // as a GfxCIDFont.
  switch (content) {
    case fontFileType1Text:
    case fontFileType1Segmented:
      return fontType1;
    case fontFileCFF8Bit:
      return composite ? fontCIDType0C : fontType1C;
    case fontFileCFFCID:
      return fontCIDType0C;
    case fontFileTrueType:
    case fontFileTrueTypeCollection:
      return composite ? fontCIDType2 : fontTrueType;
    case fontFileOpenTypeCFF8Bit:
      return composite ? fontCIDType0COT : fontType1COT;
    case fontFileOpenTypeCFFCID:
      return fontCIDType0COT;
    default:
      return fontUnknownType;
  }
}

}  // namespace

// Copies the resource name but takes over baseFontName_, which may be null.
GfxFont::GfxFont(const char* resourceName_, PdfRef identity, GString* baseFontName_,
                 GfxFontType kind, PdfRef programRef_)
    : resourceName(new GString(resourceName_)),
      fontRef(identity),
      baseFontName(baseFontName_),
      fontKind(kind),
      programRef(programRef_) {}

// Kept bytes nobody collected must go back to the shared total here, or the budget would shrink
// for the rest of the process.
GfxFont::~GfxFont() { dropKeptProgram(); }

GfxFont* GfxFont::makeFont(XRefTable* xref, const char* resourceName, PdfRef identity,
                           PdfDict* fontDict) {
  GString* baseFontName = nullptr;
  ScopedObject base;
  fontDict->lookup("BaseFont", base.out());
  if (base.get()->isName())
    baseFontName = new GString(base.get()->getName());
  else if (base.get()->isString())
    baseFontName = new GString(base.get()->getString());

  PdfRef programRef;
  const GfxFontType kind = detectFontKind(xref, fontDict, &programRef);
  // Relies on the enum's order: the CID kinds are 7 and above. An undetermined kind is 0 and so
  // becomes a Gfx8BitFont.
  if (kind >= fontCIDType0)
    return new GfxCIDFont(xref, resourceName, identity, baseFontName, kind, programRef, fontDict);
  return new Gfx8BitFont(xref, resourceName, identity, baseFontName, kind, programRef, fontDict);
}

namespace {

// The kind the font dictionary's Subtype names; a Type0 font is composite and its
// kind comes from its descendant.
GfxFontType kindFromSubtype(const PdfObject* st, bool* composite) {
  if (st->isName("Type1") || st->isName("MMType1")) return fontType1;
  if (st->isName("Type1C")) return fontType1C;
  if (st->isName("Type3")) return fontType3;
  if (st->isName("TrueType")) return fontTrueType;
  // The kind stays unknown until the descendant or the program settles it; composite carries the
  // one fact known so far.
  if (st->isName("Type0")) {
    *composite = true;
    return fontUnknownType;
  }
  reportError(errSyntaxWarning, -1, "Unknown font type: '{0:s}'",
              st->isName() ? st->getName() : "???");
  return fontUnknownType;
}

// The descendant, when there is one, is the dictionary examined from here on; a
// composite font takes its kind from the descendant's Subtype.
PdfDict* examinedFontDict(PdfDict* fontDict, bool composite, ScopedObject* descendant,
                          GfxFontType* kind) {
  ScopedObject descendants;
  fontDict->lookup("DescendantFonts", descendants.out());
  if (!descendants.get()->isArray()) return fontDict;
  if (descendants.get()->getArray()->count() == 0) {
    reportError(errSyntaxWarning, -1, "Empty DescendantFonts array in font");
    return fontDict;
  }
  // Only the first element is used. The caller holds descendant because the returned dictionary is
  // borrowed from it and would dangle if it were released here.
  if (!descendants.get()->getArray()->get(0, descendant->out())->isDict()) return fontDict;
  if (!composite) reportError(errSyntaxWarning, -1, "Non-CID font with DescendantFonts array");
  PdfDict* examined = descendant->get()->getDict();
  // A simple font with a descendant keeps the kind of its own Subtype, though its descriptor is
  // then looked up in the descendant.
  if (composite) {
    ScopedObject cidSubtype;
    examined->lookup("Subtype", cidSubtype.out());
    if (cidSubtype.get()->isName("CIDFontType0"))
      *kind = fontCIDType0;
    else if (cidSubtype.get()->isName("CIDFontType2"))
      *kind = fontCIDType2;
  }
  return examined;
}

// What a FontFile3 program's Subtype says of the kind.
void settleKindByProgramSubtype(const PdfObject* ps, bool composite, GfxFontType* kind,
                                bool* mismatch) {
  // Overrides the dictionary's kind with the program's and records the disagreement, for example
  // fontTrueType with a Type1C program becomes fontType1C. Cases that merely refine the kind, such
  // as fontType1 to fontType1C, bypass it and leave mismatch alone.
  auto settle = [&](GfxFontType simple, GfxFontType cid) {
    *kind = composite ? cid : simple;
    *mismatch = true;
  };
  if (ps->isName("Type1")) {
    if (*kind != fontType1) settle(fontType1, fontCIDType0);
  } else if (ps->isName("Type1C")) {
    if (*kind == fontType1)
      *kind = fontType1C;
    else if (*kind != fontType1C)
      settle(fontType1C, fontCIDType0C);
  } else if (ps->isName("TrueType")) {
    if (*kind != fontTrueType) settle(fontTrueType, fontCIDType2);
  } else if (ps->isName("CIDFontType0C")) {
    if (*kind == fontCIDType0)
      *kind = fontCIDType0C;
    else
      settle(fontType1C, fontCIDType0C);
  } else if (ps->isName("OpenType")) {
    static const GfxFontType kOpenType[][2] = {{fontTrueType, fontTrueTypeOT},
                                               {fontType1, fontType1COT},
                                               {fontCIDType0, fontCIDType0COT},
                                               {fontCIDType2, fontCIDType2OT}};
    // The wrapper does not say which outlines it holds, so the kind found so far chooses the row:
    // fontCIDType2 becomes fontCIDType2OT. A kind in no row, such as fontUnknownType, stays as it
    // is and counts as a mismatch.
    for (const auto& row : kOpenType) {
      if (*kind != row[0]) continue;
      *kind = row[1];
      return;
    }
    *mismatch = true;
  } else {
    reportError(errSyntaxError, -1, "Unknown font type '{0:s}'",
                ps->isName() ? ps->getName() : "???");
  }
}

// The embedded program the descriptor refers to (FontFile, FontFile2 or FontFile3)
// into programRef, and what its entry says of the kind.
void settleKindByDescriptor(XRefTable* xref, PdfDict* examined, bool composite, GfxFontType* kind,
                            bool* mismatch, PdfRef* programRef) {
  ScopedObject descriptor;
  examined->lookup("FontDescriptor", descriptor.out());
  if (!descriptor.get()->isDict()) return;
  PdfDict* desc = descriptor.get()->getDict();
  ScopedObject ref;
  // lookupRaw leaves the reference unresolved, since its numbers are what programRef stores. The
  // first of the three entries that is a reference wins.
  if (desc->lookupRaw("FontFile", ref.out())->isRef()) {
    *programRef = ref.get()->getRef();
    if (*kind != fontType1) *mismatch = true;
  } else if (desc->lookupRaw("FontFile2", ref.out())->isRef()) {
    *programRef = ref.get()->getRef();
    if (composite)
      *kind = fontCIDType2;
    else if (*kind != fontTrueType)
      *mismatch = true;
  } else if (desc->lookupRaw("FontFile3", ref.out())->isRef()) {
    *programRef = ref.get()->getRef();
    ScopedObject program, programSubtype;
    ref.get()->fetch(xref, program.out());
    // programRef stays set even though no stream was found; the kind then rests on the Subtype
    // alone.
    if (!program.get()->isStream()) return;
    program.get()->getStream()->getDict()->lookup("Subtype", programSubtype.out());
    settleKindByProgramSubtype(programSubtype.get(), composite, kind, mismatch);
  }
}

// The kind the embedded program's bytes show, or unknown.
GfxFontType kindOfProgram(XRefTable* xref, PdfRef programRef, bool composite) {
  // A negative object number means no embedded program, which is no error and is not reported.
  if (programRef.num < 0) return fontUnknownType;
  ScopedObject program;
  xref->fetch(programRef.num, programRef.gen, program.out());
  if (!program.get()->isStream()) return fontUnknownType;
  Stream* stream = program.get()->getStream();
  stream->reset();
  const FontFileKind content = identifyFontStream(getCharFromStream, stream);
  stream->close();
  const GfxFontType fromContent = kindFromContent(content, composite);
  if (fromContent == fontUnknownType)
    reportError(errSyntaxError, -1, "Embedded font file may be invalid");
  return fromContent;
}

}  // namespace

GfxFontType GfxFont::detectFontKind(XRefTable* xref, PdfDict* fontDict, PdfRef* programRef) {
  *programRef = PdfRef{-1, -1};
  bool composite = false;
  ScopedObject subtype;
  fontDict->lookup("Subtype", subtype.out());
  GfxFontType kind = kindFromSubtype(subtype.get(), &composite);

  // Declared at this level so that it outlives examined, which may point into it.
  ScopedObject descendant;
  PdfDict* examined = examinedFontDict(fontDict, composite, &descendant, &kind);
  bool mismatch = false;
  settleKindByDescriptor(xref, examined, composite, &kind, &mismatch, programRef);

  const GfxFontType fromContent = kindOfProgram(xref, *programRef, composite);
  // Recognised bytes outrank the dictionary. A Type1 font whose FontFile2 holds TrueType data
  // leaves the descriptor step as fontType1 and is returned as fontTrueType.
  if (fromContent != fontUnknownType && fromContent != kind) {
    reportError(errSyntaxWarning, -1, "Mismatch between font type and embedded font file");
    return fromContent;
  }
  // When the bytes confirm the settled kind, an earlier mismatch needs no warning; it is reported
  // only if the bytes could not decide.
  if (fromContent == fontUnknownType && mismatch)
    reportError(errSyntaxWarning, -1, "Mismatch between font type and embedded font file");
  return kind;
}

void GfxFont::readDescriptor(XRefTable* xref, PdfDict* dict) {
  (void)xref;
  // Stands when there is no descriptor or its Flags is not an integer.
  descriptorFlags = fontSerif;
  ScopedObject descriptor;
  dict->lookup("FontDescriptor", descriptor.out());
  if (!descriptor.get()->isDict()) return;
  PdfDict* desc = descriptor.get()->getDict();

  ScopedObject value;
  if (desc->lookup("Flags", value.out())->isInt()) descriptorFlags = value.get()->getInt();
  if (desc->lookup("FontName", value.out())->isName())
    programName.reset(new GString(value.get()->getName()));
  if (desc->lookup("MissingWidth", value.out())->isNum()) missingGlyphWidth = value.get()->getNum();

  ScopedObject ascent, capHeight;
  desc->lookup("Ascent", ascent.out());
  desc->lookup("CapHeight", capHeight.out());
  if (ascent.get()->isNum() || capHeight.get()->isNum()) {
    // Zero doubles as "not given", so a stated 0 leaves the default in place. Thousandths become
    // units of the font size.
    double a = ascent.get()->isNum() ? std::fabs(ascent.get()->getNum() * 0.001) : 0;
    const double c = capHeight.get()->isNum() ? std::fabs(capHeight.get()->getNum() * 0.001) : 0;
    if (a != 0 && a < 1.9) statedAscender = a;
    // The smaller nonzero value becomes ascender, while statedAscender keeps Ascent alone. Ascent
    // 905 with CapHeight 718 gives statedAscender 0.905 and ascender 0.718. Ascent 2500 with
    // CapHeight 700 still gives ascender 0.7, but statedAscender stays at 0.95.
    if (c != 0 && (a == 0 || a > c)) a = c;
    if (a != 0 && a < 1.9) ascender = a;
  }
  if (desc->lookup("Descent", value.out())->isNum()) {
    double d = value.get()->getNum() * 0.001;
    // Descent is accepted with either sign and stored as negative: 212 and -212 both give -0.212.
    // Zero, or -1.9 and below, keeps the default.
    if (d > 0) d = -d;
    if (d != 0 && d > -1.9) descender = d;
  }
  if (desc->lookup("FontBBox", value.out())->isArray()) {
    PdfArray* box = value.get()->getArray();
    // A short array or a non-numeric element leaves the corresponding entries of fontBox
    // unchanged.
    for (int i = 0; i < 4 && i < box->count(); ++i) {
      ScopedObject element;
      if (box->get(i, element.out())->isNum()) fontBox[i] = element.get()->getNum() * 0.001;
    }
  }
}

namespace {

// The decoded length a program's dictionary states (Length1 for TrueType and OpenType,
// Length1 to Length3 for Type 1), trusted only as a first size of the buffer and at most
// programHint: the buffer grows past it as before, and a false length costs no more.
const int programHint = 16 << 20;

int statedProgramLength(PdfDict* dict) {
  if (!dict) return 0;
  int total = 0;
  for (const char* key : {"Length1", "Length2", "Length3"}) {
    ScopedObject value;
    if (!dict->lookup(key, value.out())->isInt()) continue;
    const int n = value.get()->getInt();
    // Comparing with the room left keeps the sum from overflowing. An entry that does not fit is
    // skipped and later ones are still tried: 10 MiB, 8 MiB and 1 MiB total 11 MiB.
    if (n > 0 && n <= programHint - total) total += n;
  }
  return total;
}

}  // namespace

namespace {

// The bytes all fonts keep from their construction (keptProgramBudget at most).
std::atomic<long> keptBytes{0};

}  // namespace

long GfxFont::keptProgramBytes() { return keptBytes.load(); }

void GfxFont::keepProgram(unsigned char* bytes, int length) {
  // Gives back the count of earlier bytes first, so a replacement is not measured against the
  // budget together with what it replaces.
  dropKeptProgram();
  if (!bytes || length <= 0) {
    memFree(bytes);
    return;
  }
  long held = keptBytes.load();
  do {
    // A failed exchange reloads held, so this test runs again on the current total and concurrent
    // fonts cannot jointly pass the budget. Bytes are stored only after their length has been
    // counted.
    if (held + length > keptProgramBudget) {
      memFree(bytes);
      return;
    }
  } while (!keptBytes.compare_exchange_weak(held, held + length));
  keptProgram = bytes;
  keptProgramLength = length;
}

unsigned char* GfxFont::takeKeptProgram(int* length) {
  unsigned char* bytes = keptProgram;
  *length = keptProgramLength;
  // The count drops as soon as the bytes leave the font, though the caller has yet to free them.
  // Clearing both fields makes a second call return null and 0.
  keptBytes -= keptProgramLength;
  keptProgram = nullptr;
  keptProgramLength = 0;
  return bytes;
}

void GfxFont::dropKeptProgram() {
  int length = 0;
  memFree(takeKeptProgram(&length));
}

unsigned char* GfxFont::readFontProgram(XRefTable* xref, int* length) {
  *length = 0;
  if (keptProgram) return takeKeptProgram(length);
  ScopedObject program;
  xref->fetch(programRef.num, programRef.gen, program.out());
  if (!program.get()->isStream()) {
    reportError(errSyntaxError, -1, "Embedded font file is not a stream");
    // Makes hasEmbeddedProgram answer false from now on.
    programRef.num = -1;
    return nullptr;
  }
  Stream* stream = program.get()->getStream();
  stream->reset();
  // The extra block lets a correct stated length finish without growing. With 10000 stated, size
  // is 14096: two full reads reach 8192, 5904 bytes remain, and a short read of 1808 ends the
  // loop.
  int size = programBlock + statedProgramLength(stream->getDict());
  auto* buffer = static_cast<unsigned char*>(memAlloc(size));
  int used = 0;
  while (buffer) {
    if (size - used < programBlock) {
      // Checked before doubling so that size cannot overflow an int. Here, as when memRealloc
      // fails, the loop ends with the bytes read so far, which are returned.
      if (size > maxProgramBuffer / 2) {
        reportError(errSyntaxError, -1, "Embedded font file is too large");
        break;
      }
      // Held in a separate pointer so that a failed growth does not lose the old buffer.
      auto* grown = static_cast<unsigned char*>(memRealloc(buffer, size * 2));
      if (!grown) break;
      buffer = grown;
      size *= 2;
    }
    const int got = stream->readBlock(reinterpret_cast<char*>(buffer) + used, programBlock);
    if (got > 0) used += got;
    // A read shorter than a block is taken as the end of the stream.
    if (got < programBlock) break;
  }
  stream->close();
  // The program is kept as long as its font: the room the doubling left is given back.
  if (buffer && used > 0 && used < size) {
    if (auto* fitted = static_cast<unsigned char*>(memRealloc(buffer, used))) buffer = fitted;
  }
  *length = used;
  return buffer;
}

ToUnicodeMap* GfxFont::loadToUnicode(PdfDict* fontDict, int codeBits, ToUnicodeMap* existing) {
  ScopedObject toUnicode;
  fontDict->lookup("ToUnicode", toUnicode.out());
  // Null here says nothing about existing, which is untouched and still the caller's; assigning
  // the result over the only pointer to it would lose it.
  if (!toUnicode.get()->isStream()) return nullptr;
  Stream* stream = toUnicode.get()->getStream();
  stream->reset();
  GString text;
  char block[programBlock];
  int got;
  while ((got = stream->readBlock(block, programBlock)) > 0) text.append(block, got);
  stream->close();
  ToUnicodeMap* map = existing;
  if (existing)
    existing->mergeCMap(&text, codeBits);
  else
    map = ToUnicodeMap::parseCMap(&text, codeBits);
  hasToUnicodeStream = 1;
  return map;
}

bool GfxFont::isSymbolFontName() const {
  if (!baseFontName) return false;
  const std::string lower =
      NSLocaleFree::AsciiLower(std::string(baseFontName->cstr(), size_t(baseFontName->length())));
  // Substring matches on the lowered name ignore case and any prefix or suffix:
  // "ABCDEF+ZapfDingbats" matches through "dingbat".
  return lower.find("dingbat") != std::string::npos ||
         lower.find("wingding") != std::string::npos || lower.find("commpi") != std::string::npos;
}

// Text showing through the interpreter: the content comes from the input, the
// fonts are fixed (a standard font, a composite font in both writing modes and
// a Type 3 font whose glyphs show text again), and the first byte chooses how
// the device takes text: glyph by glyph, string by string, Type 3 glyphs run
// or not, hidden text counted or not.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/GfxInterpreter.h"
#include "content/ScopedObject.h"
#include "content/fuzz/fuzz_objects.h"
#include "content/tests/RecordingOutputDev.h"
#include "core/Memory.h"
#include "core/MemStream.h"
#include "core/PdfDict.h"
#include "core/PdfRectangle.h"

namespace {

const char kFonts[] =
    "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 35 "
    "/Widths [250 500 750 1000] >> "
    "/H << /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /W [1 [500 600] 5 9 700] "
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >> "
    "/V << /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V "
    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /W2 [1 [-900 400 800]] "
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >> >>";

const char kType3[] =
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
    "/Encoding << /Differences [97 /a /b /c] >> /FirstChar 97 /LastChar 99 "
    "/Widths [500 600 700] >>";

// Glyph a draws a box, b shows "ab" again in the same font, c shows "bb".
const char kGlyphA[] = "500 0 0 0 1000 1000 d1 0 0 1000 1000 re f";
const char kGlyphB[] = "600 0 d0 BT /T3 1 Tf (ab) Tj ET";
const char kGlyphC[] = "700 0 d0 BT /T3 1 Tf (bb) Tj ET";

void add(PdfDict* dict, const char* key, PdfObject* value) {
  PdfObject copy;
  value->copy(&copy);
  dict->add(copyCString(key), &copy);
}

PdfObject* streamOf(const char* bytes, ScopedObject* holder) {
  PdfObject noDict;
  noDict.initNull();
  holder->out()->initStream(new MemStream(bytes, 0, static_cast<unsigned>(strlen(bytes)), &noDict));
  return holder->get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  const unsigned mode = data[0];
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);

  ScopedObject fonts, type3, procs, a, b, c, resources;
  contentfuzz::parseObject(kFonts, fonts.out());
  contentfuzz::parseObject(kType3, type3.out());
  contentfuzz::parseObject("<< >>", procs.out());
  add(procs->getDict(), "a", streamOf(kGlyphA, &a));
  add(procs->getDict(), "b", streamOf(kGlyphB, &b));
  add(procs->getDict(), "c", streamOf(kGlyphC, &c));
  add(type3->getDict(), "CharProcs", procs.get());
  add(fonts->getDict(), "T3", type3.get());
  contentfuzz::parseObject("<< /Properties << /Off << /Type /OCG >> >> >>", resources.out());
  add(resources->getDict(), "Font", fonts.get());

  PdfObject noDict;
  noDict.initNull();
  ScopedObject stream;
  stream.out()->initStream(
      new MemStream(content.data(), 0, static_cast<unsigned>(content.size()), &noDict));
  RecordingOutputDev dev;
  dev.setKeepLines(false);
  dev.setUsesDrawChar(mode & 1);
  dev.setInterpretsType3Chars(mode & 2);
  dev.setNeedsCharCount(mode & 4);
  const PdfRectangle box{0, 0, 612, 792};
  GfxInterpreter gfx(nullptr, nullptr, &dev, 1, resources->getDict(), 72, 72, &box, nullptr,
                     (mode & 8) ? 90 : 0, nullptr, nullptr);
  gfx.saveState();
  gfx.display(stream.get());
  gfx.endOfPage();
  return 0;
}

/*
 * Builds small PDF files in memory and checks the fonts made from their dictionaries: kind,
 * descriptor values, encodings, widths, Unicode, embedded programs and glyph maps. A test first
 * adds the streams it needs to the fixture; the font() helper then writes the dictionary as object
 * 10, reopens the whole file and makes the font, catching what is reported. Simple and composite
 * fonts are then looked at through casts to their own classes. Later tests cover font
 * dictionaries, which share fonts by reference or by a hash, the budget for kept programs, and the
 * time taken by very large width arrays.
 */
#include "content/font/GfxFont.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "content/ScopedObject.h"
#include "content/font/FoFiTrueType.h"
#include "core/MemStream.h"
#include "core/Memory.h"
#include "core/PdfDict.h"
#include "core/ToUnicodeMap.h"
#include "core/XRefTable.h"
#include "core/tests/SettingsTestSupport.h"
#include "content/font/tests/font_test_support.h"
#include "kel_test/TempFolder.h"

using namespace fonttest;

namespace {

std::string deflated(const std::string& text) {
  // compressBound gives the room for the worst case. compress2 then writes the real length back
  // into size, and the string is cut to it.
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
            uLong(text.size()), 9);
  out.resize(size);
  return out;
}

std::string seed(const char* unit, const char* name) {
  return readFile(std::string(KEL_SOURCE_DIR) + "/lectio/content/font/fuzz/corpus/" + unit + "/" + name);
}

// A PDF file in memory made of numbered objects, opened by scanning it (no
// cross-reference table is written).
class PdfFixture {
 public:
  // Giving a number again replaces that object and leaves the rest, so a test can vary one object
  // over many cases. The change shows only after the next open().
  void object(int num, const std::string& text) { objects_[num] = text; }
  void stream(int num, const std::string& dict, const std::string& bytes) {
    // The length is taken from the bytes, so binary data may hold anything, "endstream" included.
    // The line break before the closing word is not counted.
    objects_[num] = "<< " + dict + " /Length " + std::to_string(bytes.size()) + " >>\nstream\n" +
                    bytes + "\nendstream";
  }

  // Writes the file anew from all the objects and replaces both stream and table. A table pointer
  // from an earlier call is dead afterwards, so it must be fetched again.
  XRefTable* open() {
    bytes_ = "%PDF-1.7\n";
    for (const auto& [num, text] : objects_)
      bytes_ += std::to_string(num) + " 0 obj\n" + text + "\nendobj\n";
    // The tests give no object 1, so the file has to open although its root points nowhere.
    bytes_ += "trailer\n<< /Root 1 0 R /Size 100 >>\n%%EOF\n";
    PdfObject noDict;
    noDict.initNull();
    base_ = std::make_unique<MemStream>(bytes_.data(), 0, unsigned(bytes_.size()), &noDict);
    xref_ = std::make_unique<XRefTable>(base_.get(), true);
    return xref_.get();
  }

  // Object num, fetched; kept for the fixture's life.
  PdfDict* dict(int num) {
    // Each object is held through its own pointer, so the dictionary handed out stays in place
    // when the vector grows.
    fetched_.push_back(std::make_unique<ScopedObject>());
    xref_->fetch(num, 0, fetched_.back()->out());
    EXPECT_TRUE(fetched_.back()->get()->isDict()) << "object " << num;
    return fetched_.back()->get()->getDict();
  }

 private:
  // Members are destroyed from the last to the first: fetched objects go before the table, the
  // table before its stream, and the stream before the bytes it was given.
  std::map<int, std::string> objects_;
  std::string bytes_;
  std::unique_ptr<MemStream> base_;
  std::unique_ptr<XRefTable> xref_;
  std::vector<std::unique_ptr<ScopedObject>> fetched_;
};

class GfxFontTest : public testing::Test {
 protected:
  // One font from dictionary text (object 10), with the other objects given.
  std::unique_ptr<GfxFont> font(const std::string& dictText, std::string* reports = nullptr) {
    // Only object 10 is replaced; streams added before stay in the file. Because the file is
    // reopened, tables from earlier calls are gone once this returns.
    pdf_.object(10, dictText);
    XRefTable* xref = pdf_.open();
    PdfDict* dict = pdf_.dict(10);
    std::unique_ptr<GfxFont> made;
    // The font is made inside the capture, so the text holds what was reported during its
    // construction and nothing from opening the file.
    const std::string said = reportedBy(
        [&]() { made.reset(GfxFont::makeFont(xref, "F1", PdfRef{10, 0}, dict)); });
    if (reports) *reports = said;
    return made;
  }
  // These two casts are not checked. The caller must know from the dictionary it wrote whether the
  // font is simple or composite.
  Gfx8BitFont* simple(GfxFont* f) { return static_cast<Gfx8BitFont*>(f); }
  GfxCIDFont* composite(GfxFont* f) { return static_cast<GfxCIDFont*>(f); }

  // Decodes only the first character of bytes and returns its code points in decimal, parted by
  // spaces, such as "65". An empty result means the character has no Unicode. dx, if asked for,
  // receives the advance.
  std::string unicodeOf(GfxFont* f, const std::string& bytes, double* dx = nullptr) {
    unsigned code, u[8];
    int uLen;
    double x, y, ox, oy;
    f->getNextChar(bytes.data(), int(bytes.size()), &code, u, 8, &uLen, &x, &y, &ox, &oy);
    if (dx) *dx = x;
    std::string text;
    for (int i = 0; i < uLen; ++i) text += (i ? " " : "") + std::to_string(u[i]);
    return text;
  }

  ScratchHome home_;
  InstalledSettings settings_;
  PdfFixture pdf_;
};

TEST_F(GfxFontTest, DetectsKindsFromDictionariesAndPrograms) {
  // Streams 20 and 21 hold the same OpenType program with and without a stated subtype. Stream 25
  // states OpenType but holds TrueType.
  pdf_.stream(20, "", seed("FoFiTrueType", "opentype-cff"));
  pdf_.stream(21, "/Subtype /OpenType", seed("FoFiTrueType", "opentype-cff"));
  pdf_.stream(22, "", seed("FoFiType1C", "standard-encoding"));
  pdf_.stream(23, "", seed("FoFiTrueType", "truetype"));
  pdf_.stream(24, "", "not a font at all");
  pdf_.stream(25, "/Subtype /OpenType", seed("FoFiTrueType", "truetype"));
  // The program's own bytes outweigh the dictionary: a CFF program under /FontFile2 makes a
  // TrueType font fontType1C, with a warning. Bytes that cannot be identified leave the stated
  // kind in place.
  const struct {
    const char* dict;
    GfxFontType kind;
    const char* warning;  // "" for none
  } cases[] = {
      {"/Subtype /Type1", fontType1, ""},
      {"/Subtype /MMType1", fontType1, ""},
      {"/Subtype /TrueType", fontTrueType, ""},
      {"/Subtype /Type3", fontType3, ""},
      {"/Subtype /Foo", fontUnknownType, "Unknown font type: 'Foo'"},
      {"/Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 >>]", fontCIDType2, ""},
      {"/Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 >>]", fontCIDType0, ""},
      {"/Subtype /Type0 /DescendantFonts []", fontUnknownType, "Empty DescendantFonts array in font"},
      {"/Subtype /Type1 /DescendantFonts [<< >>]", fontType1, "Non-CID font with DescendantFonts array"},
      {"/Subtype /Type1 /FontDescriptor << /FontFile3 21 0 R >>", fontType1COT, ""},
      {"/Subtype /TrueType /FontDescriptor << /FontFile3 21 0 R >>", fontType1COT,
       "Mismatch between font type and embedded font file"},
      {"/Subtype /TrueType /FontDescriptor << /FontFile3 25 0 R >>", fontTrueType,
       "Mismatch between font type and embedded font file"},
      {"/Subtype /TrueType /FontDescriptor << /FontFile2 22 0 R >>", fontType1C,
       "Mismatch between font type and embedded font file"},
      {"/Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /FontDescriptor "
       "<< /FontFile2 23 0 R >> >>]",
       fontCIDType2, ""},
      {"/Subtype /Type1 /FontDescriptor << /FontFile 24 0 R >>", fontType1,
       "Embedded font file may be invalid"},
      {"/Subtype /Type1 /FontDescriptor << /FontFile3 20 0 R >>", fontType1COT,
       "Mismatch between font type and embedded font file"},
  };
  for (const auto& c : cases) {
    pdf_.object(10, std::string("<< ") + c.dict + " >>");
    XRefTable* xref = pdf_.open();
    PdfDict* dict = pdf_.dict(10);
    PdfRef program;
    GfxFontType kind = fontUnknownType;
    const std::string said =
        reportedBy([&]() { kind = GfxFont::detectFontKind(xref, dict, &program); });
    EXPECT_EQ(kind, c.kind) << c.dict;
    // An empty warning is a strict demand: such a case may report nothing at all.
    if (*c.warning) EXPECT_NE(said.find(c.warning), std::string::npos) << c.dict << ": " << said;
    else EXPECT_EQ(said, "") << c.dict;
  }
}

TEST_F(GfxFontTest, ReadsTheDescriptor) {
  // Values are in thousandths. A cap height lowers the ascender to 0.7 while the stated one stays
  // 1.0. Ascent 5000 is out of range and gives way to 0.75, Descent 200 has its sign turned to
  // give -0.2, and Descent -2500 falls back to -0.25.
  const struct {
    const char* descriptor;
    double ascender, stated, descender;
  } cases[] = {
      {"/Ascent 1000 /CapHeight 700 /Descent -200", 0.7, 1.0, -0.2},
      {"/Ascent 5000 /Descent 200", 0.75, 0.75, -0.2},
      {"/CapHeight 650", 0.65, 0.75, -0.25},
      {"/Descent -2500", 0.75, 0.75, -0.25},
  };
  for (const auto& c : cases) {
    auto f = font(std::string("<< /Subtype /Type1 /BaseFont /NotStandard /FontDescriptor << ") +
                  c.descriptor + " /Flags 34 /FontBBox [-10 -20 1000 x] >> >>");
    ASSERT_TRUE(f && f->isValid()) << c.descriptor;
    EXPECT_DOUBLE_EQ(f->ascender, c.ascender) << c.descriptor;
    EXPECT_DOUBLE_EQ(f->statedAscender, c.stated) << c.descriptor;
    EXPECT_DOUBLE_EQ(f->descender, c.descender) << c.descriptor;
    EXPECT_EQ(f->descriptorFlags, 34);
    EXPECT_DOUBLE_EQ(f->fontBox[1], -0.02);
    // The fourth box entry is a word, not a number, and counts as 0 without spoiling the other
    // three.
    EXPECT_DOUBLE_EQ(f->fontBox[3], 0);
  }
}

TEST_F(GfxFontTest, BuildsSimpleFontEncodings) {
  // The Differences rows test the ends of the code range. From 300 nothing is stored, and code
  // 0x2c (300 - 256) keeps its comma. From 255, /a fits and /b is dropped instead of landing on 0.
  // From -2, the names stand for -2, -1 and 0, so /c is the first one kept. The real number 0.5 is
  // skipped without using up a code, so /y gets 66.
  const struct {
    const char* dict;
    int code;
    const char* glyph;  // null: no name
    bool encodingGiven;
  } cases[] = {
      {"/Subtype /TrueType /BaseFont /Foo", 0x80, "Euro", false},
      {"/Subtype /Type1 /BaseFont /Foo", 0x27, "quoteright", false},
      {"/Subtype /Type1 /BaseFont /Symbol", 0x61, "alpha", true},
      {"/Subtype /Type1 /BaseFont /Foo /Encoding /MacRomanEncoding", 0x80, "Adieresis", true},
      {"/Subtype /Type1 /Encoding << /Differences [ 300 /a /b ] >>", 0x2c, "comma", true},
      {"/Subtype /Type1 /Encoding << /Differences [ 255 /a /b ] >>", 255, "a", true},
      {"/Subtype /Type1 /Encoding << /Differences [ 255 /a /b ] >>", 0, nullptr, true},
      // A start code at the top of the integers names nothing and does not wrap round.
      {"/Subtype /Type1 /Encoding << /Differences [ 2147483647 /a /b /c ] >>", 0, nullptr, true},
      {"/Subtype /Type1 /Encoding << /Differences [ -2 /a /b /c ] >>", 0, "c", true},
      {"/Subtype /Type1 /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /x 0.5 /y ] >>",
       66, "y", true},
  };
  for (const auto& c : cases) {
    auto f = font(std::string("<< ") + c.dict + " >>");
    ASSERT_TRUE(f && f->isValid()) << c.dict;
    Gfx8BitFont* s = simple(f.get());
    if (c.glyph) EXPECT_STREQ(s->glyphNames[c.code], c.glyph) << c.dict;
    else EXPECT_EQ(s->glyphNames[c.code], nullptr) << c.dict;
    EXPECT_EQ(s->encodingGiven, c.encodingGiven) << c.dict;
  }
  std::string said;
  // Made again only to catch the report; the font itself is dropped at once.
  font("<< /Subtype /Type1 /Encoding << /Differences [ 65 /x 0.5 /y ] >> >>", &said);
  EXPECT_NE(said.find("Wrong type in font encoding resource differences (real)"), std::string::npos)
      << said;
}

TEST_F(GfxFontTest, MatchesStandardFontAliases) {
  // The dictionaries have no /Widths, so the advances come from the standard font's own metrics.
  // One name is written as a string with spaces, which must match too.
  const struct {
    const char* baseFont;
    const char* standard;
    const char* glyph;
    double width;
  } cases[] = {
      {"/Arial,Bold", "Helvetica-Bold", "A", 0.722},
      {"(Times New Roman)", "Times-Roman", "A", 0.722},
      {"/Helvetica", "Helvetica", "space", 0.278},
      {"/NoSuchFont", nullptr, "A", 0.667},  // sans serif substitute: Helvetica
  };
  for (const auto& c : cases) {
    auto f = font(std::string("<< /Subtype /Type1 /BaseFont ") + c.baseFont +
                  " /FontDescriptor << /Flags 32 >> >>");
    ASSERT_TRUE(f) << c.baseFont;
    Gfx8BitFont* s = simple(f.get());
    if (c.standard) EXPECT_STREQ(s->standardAlias, c.standard) << c.baseFont;
    else EXPECT_EQ(s->standardAlias, nullptr) << c.baseFont;
    // Looks for the first code that carries the glyph, as its place depends on the encoding.
    // Reaching 256 means the glyph is missing, and the assertion stops the case before the width
    // is read.
    int code = 0;
    while (code < 256 && !(s->glyphNames[code] && std::string(s->glyphNames[code]) == c.glyph)) ++code;
    ASSERT_LT(code, 256) << c.baseFont;
    EXPECT_NEAR(s->advanceWidths[code], c.width, 1e-9) << c.baseFont;
  }
}

TEST_F(GfxFontTest, MapsNumericGlyphNamesToUnicode) {
  // Codes 65 to 67 spell the same character in three ways: a letter with a decimal number, a bare
  // number, and "uni" with hex digits, where 0041 is 65. The fourth name, .notdef, must give no
  // Unicode.
  auto f = font("<< /Subtype /Type1 /Encoding << /Differences [ 65 /g65 /65 /uni0041 /.notdef ] >> >>");
  ASSERT_TRUE(f);
  for (const char* code : {"A", "B", "C"}) EXPECT_EQ(unicodeOf(f.get(), code), "65") << code;
  EXPECT_EQ(unicodeOf(f.get(), "D"), "");
  EXPECT_TRUE(simple(f.get())->numericNamesMapped);
  // With a hex-looking unmapped name in the font, two-digit names read as hex.
  f = font("<< /Subtype /Type1 /Encoding << /Differences [ 65 /F1 /g65 ] >> >>");
  // "F1" cannot be decimal, so it turns the whole font to hex. That is why g65, which gave 65
  // above, now gives 0x65, or 101.
  EXPECT_EQ(unicodeOf(f.get(), "A"), std::to_string(0xF1));
  EXPECT_EQ(unicodeOf(f.get(), "B"), std::to_string(0x65));
  // A ToUnicode stream stands over the names.
  pdf_.stream(30, "", "1 begincodespacerange <00> <FF> endcodespacerange\n"
                      "1 beginbfchar <41> <263A> endbfchar\n");
  f = font("<< /Subtype /Type1 /ToUnicode 30 0 R >>");
  EXPECT_EQ(unicodeOf(f.get(), "A"), std::to_string(0x263A));
  // The stream maps only code 0x41. Code 0x42 still gets its Unicode, 66, from its glyph name.
  EXPECT_EQ(unicodeOf(f.get(), "B"), "66");
  EXPECT_TRUE(f->hasToUnicodeStream);
}

TEST_F(GfxFontTest, ReadsSimpleFontWidths) {
  // FirstChar 300 is out of range and the array is read from code 0, so code 1 gets the second
  // width. LastChar 70 promises six widths where two are given; code 67 then takes the missing
  // width. Fixed pitch follows from the widths read: 600 and 500 rule it out, while equal widths
  // or none leave it set.
  const struct {
    const char* entries;
    int code;
    double width;
    bool fixedPitch;
  } cases[] = {
      {"/FirstChar 300 /Widths [600 600]", 1, 0.6, true},
      {"/FirstChar 65 /LastChar 70 /Widths [600 500]", 66, 0.5, false},
      {"/FirstChar 65 /LastChar 70 /Widths [600 500]", 67, 0.25, false},  // missing width
      {"/FirstChar 65 /Widths [600 600 600]", 67, 0.6, true},
      {"/FirstChar 65 /Widths []", 65, 0.25, true},
  };
  for (const auto& c : cases) {
    auto f = font(std::string("<< /Subtype /TrueType ") + c.entries +
                  " /FontDescriptor << /MissingWidth 250 /Flags 32 >> >>");
    ASSERT_TRUE(f) << c.entries;
    EXPECT_DOUBLE_EQ(simple(f.get())->advanceWidths[c.code], c.width) << c.entries;
    EXPECT_EQ((f->descriptorFlags & fontFixedWidth) != 0, c.fixedPitch) << c.entries;
  }
  double dx = 0;
  auto f = font("<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /Widths [50] "
                "/CharProcs << /A 5 0 R >> /Encoding << /Differences [65 /A] >> >>");
  EXPECT_EQ(unicodeOf(f.get(), "A", &dx), "65");
  // A Type 3 width is scaled by the font matrix and not by a thousandth: 50 * 0.01 = 0.5.
  EXPECT_DOUBLE_EQ(dx, 0.5);
  ScopedObject proc;
  // Object 5 is not in the file. The raw lookup must return the reference itself, without fetching
  // it.
  EXPECT_TRUE(simple(f.get())->getGlyphProcRaw(65, proc.out())->isRef());
  EXPECT_TRUE(simple(f.get())->getGlyphProcRaw(66, proc.out())->isNull());
}

TEST_F(GfxFontTest, TakesNameAndEncodingFromEmbeddedPrograms) {
  pdf_.stream(20, "/Subtype /Type1C", seed("FoFiType1C", "custom-encoding"));
  pdf_.stream(21, "", seed("FoFiType1", "text"));
  auto f = font("<< /Subtype /Type1 /BaseFont /ABCDEF+Edge /FontDescriptor << /FontName /Wrong "
                "/FontFile3 20 0 R >> >>");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->fontKind, fontType1C);
  // The name inside the program wins over both /BaseFont and the descriptor's /FontName.
  EXPECT_STREQ(f->programName->cstr(), "EdgeCFF");
  Gfx8BitFont* s = simple(f.get());
  // Tells that the base encoding came from the program, as the dictionary gives no /Encoding.
  EXPECT_TRUE(s->baseFromProgram);
  EXPECT_STREQ(s->glyphNames[0x61], "ring.alt");
  EXPECT_STREQ(s->glyphNames[0x43], "C");  // empty in the program: StandardEncoding's
  f = font("<< /Subtype /Type1 /FontDescriptor << /FontFile 21 0 R >> >>");
  EXPECT_STREQ(f->programName->cstr(), "Seed-Regular");
  EXPECT_STREQ(simple(f.get())->glyphNames[0x61], "a");
  EXPECT_STREQ(simple(f.get())->glyphNames[0x62], "b");  // "dup" closing the line before
  EXPECT_EQ(simple(f.get())->glyphNames[0x63], nullptr);  // the program's encoding is all there is
}

// The Type 1 and Type 1C programs the construction reads for their built-in encoding are
// handed to the font's first use (the same bytes a read gives, damaged streams included;
// nothing for a stream that gives none), not kept past the fonts' budget, and given back to
// it when the font goes unused.
TEST_F(GfxFontTest, HandsTheProgramItsConstructionReadToItsFirstUse) {
  const std::string type1 = seed("FoFiType1", "text"), type1C = seed("FoFiType1C", "custom-encoding");
  const std::string flate = deflated(type1);
  // The real program alone is small; padding of the budget's own size puts the sum over the budget
  // by exactly the program's length.
  const std::string large = type1 + std::string(size_t(GfxFont::keptProgramBudget), '%');
  // The damaged row overwrites bytes 40 to 99 with 0xff, leaving the stream's length as it was. A
  // stream cut in half still counts as kept, because the part that can be decoded is what a read
  // would give.
  const struct {
    const char* name;
    const char* key;
    std::string dict, bytes;
    bool kept;
  } cases[] = {
      {"Type 1", "FontFile", "", type1, true},
      {"Type 1C", "FontFile3", "/Subtype /Type1C", type1C, true},
      {"Type 1, Flate", "FontFile", "/Filter /FlateDecode", flate, true},
      {"Type 1, Flate cut short", "FontFile", "/Filter /FlateDecode",
       flate.substr(0, flate.size() / 2), true},
      {"Type 1, Flate damaged", "FontFile", "/Filter /FlateDecode",
       flate.substr(0, 40) + std::string(60, '\xff') + flate.substr(100), false},
      {"Type 1C, Flate", "FontFile3", "/Subtype /Type1C /Filter /FlateDecode", deflated(type1C),
       true},
      {"past the budget", "FontFile", "", large, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new file for each case, so that no stream of an earlier one can be taken for this one's.
    PdfFixture pdf;
    pdf.stream(20, c.dict, c.bytes);
    pdf.object(10, std::string("<< /Subtype /Type1 /FontDescriptor << /") + c.key +
                       " 20 0 R >> >>");
    XRefTable* xref = pdf.open();
    PdfDict* dict = pdf.dict(10);
    // The count is shared by all fonts, so the test compares differences and never expects a total
    // of zero.
    const long before = GfxFont::keptProgramBytes();
    std::unique_ptr<GfxFont> f;
    reportedBy([&]() { f.reset(GfxFont::makeFont(xref, "F1", PdfRef{10, 0}, dict)); });
    ASSERT_TRUE(f);
    const long made = GfxFont::keptProgramBytes();
    int firstLength = 0, againLength = 0;
    // The caller owns the buffer and must give it back with memFree; delete would not match.
    std::unique_ptr<unsigned char, void (*)(void*)> first(nullptr, memFree),
        again(nullptr, memFree);
    reportedBy([&]() { first.reset(f->readFontProgram(xref, &firstLength)); });
    EXPECT_EQ(GfxFont::keptProgramBytes(), before) << "the first use took the kept bytes";
    // The first call used up the kept bytes, so this one has to read the stream again. Comparing
    // the two shows that keeping a program changes nothing in what the caller gets.
    reportedBy([&]() { again.reset(f->readFontProgram(xref, &againLength)); });
    ASSERT_EQ(firstLength, againLength);
    if (firstLength > 0)
      EXPECT_EQ(std::memcmp(first.get(), again.get(), size_t(firstLength)), 0);
    // While the font was unused, the budget was charged with exactly the bytes that the first use
    // returned.
    EXPECT_EQ(made - before, c.kept ? firstLength : 0);
    if (!c.kept) continue;
    ASSERT_GT(firstLength, 0);

    // Unused, the font gives its bytes back when it goes.
    std::unique_ptr<GfxFont> unused;
    // Makes a second font from the same dictionary, which charges the budget again, and destroys
    // it without reading its program.
    reportedBy([&]() { unused.reset(GfxFont::makeFont(xref, "F2", PdfRef{10, 0}, dict)); });
    EXPECT_EQ(GfxFont::keptProgramBytes(), before + firstLength);
    unused.reset();
    EXPECT_EQ(GfxFont::keptProgramBytes(), before);
  }
}

// Ends inside the descendant font's dictionary on purpose. A test appends its own entries there
// and then closes both dictionaries with ">>] >>".
const char* identityFont =
    "<< /Subtype /Type0 /BaseFont /Face /Encoding /Identity-H /DescendantFonts [<< /Subtype "
    "/CIDFontType2 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> ";

TEST_F(GfxFontTest, ReadsCompositeFontWidths) {
  // In the list form the stray name /x takes up no CID, so 600 belongs to CID 11. Where the ranges
  // 10-20 and 15-25 overlap, the first one wins: 18 has 0.3, and only 22 gets 0.7. A leading
  // string is skipped, and a final "10 20" without a width adds no range, so CID 15 falls back to
  // /DW.
  const struct {
    const char* entries;
    unsigned cid;
    double width;
  } cases[] = {
      {"/W [10 [500 /x 600]]", 10, 0.5},
      {"/W [10 [500 /x 600]]", 11, 0.6},
      {"/W [10 20 300 15 25 700]", 18, 0.3},
      {"/W [10 20 300 15 25 700]", 22, 0.7},
      // A range starting below CID 0 covers from 0; one ending below 0 holds nothing.
      {"/W [-5 10 300]", 3, 0.3},
      {"/W [-9 -1 300 0 5 200]", 0, 0.2},
      {"/DW 400 /W [(x) 5 [100] 10 20]", 5, 0.1},
      {"/DW 400 /W [(x) 5 [100] 10 20]", 15, 0.4},
      {"", 7, 1.0},
  };
  for (const auto& c : cases) {
    auto f = font(std::string(identityFont) + c.entries + " >>] >>");
    ASSERT_TRUE(f && f->isValid()) << c.entries;
    EXPECT_DOUBLE_EQ(composite(f.get())->getAdvance(c.cid), c.width) << c.entries;
  }
  auto f = font(std::string(identityFont) + ">>] >>");
  double vy, vx, oy;
  composite(f.get())->getVerticalAdvance(7, &vy, &vx, &oy);
  // Without /DW2 and /W2 the text moves down by 1 and starts from (0.5, 0.88); the 0.5 is half of
  // the default advance of 1.0.
  EXPECT_DOUBLE_EQ(vy, -1.0);
  EXPECT_DOUBLE_EQ(vx, 0.5);
  EXPECT_DOUBLE_EQ(oy, 0.88);
  // Each CID takes three numbers: advance, then x and y of the origin. The middle triple holds a
  // word and is dropped without using up a CID, so -700 goes to CID 6. The last five numbers are
  // the range form, covering CID 9 alone.
  f = font(std::string(identityFont) + "/DW2 [900 -2000] /W2 [5 [-500 250 880 -600 x 1 -700 300 800] 9 9 -300 100 800] >>] >>");
  composite(f.get())->getVerticalAdvance(5, &vy, &vx, &oy);
  EXPECT_DOUBLE_EQ(vy, -0.5);
  composite(f.get())->getVerticalAdvance(6, &vy, &vx, &oy);
  EXPECT_DOUBLE_EQ(vy, -0.7);
  composite(f.get())->getVerticalAdvance(9, &vy, &vx, &oy);
  EXPECT_DOUBLE_EQ(vx, 0.1);
  composite(f.get())->getVerticalAdvance(100, &vy, &vx, &oy);
  // CID 100 is in no range and takes both of its values from /DW2.
  EXPECT_DOUBLE_EQ(vy, -2.0);
  EXPECT_DOUBLE_EQ(oy, 0.9);
}

TEST_F(GfxFontTest, CutsCompositeTextThroughItsCMap) {
  auto f = font(std::string(identityFont) + ">>] >>");
  ASSERT_TRUE(f && f->isValid());
  GfxCIDFont* c = composite(f.get());
  EXPECT_TRUE(c->identityEncodingAdobe);
  EXPECT_FALSE(c->unicodeByCode);
  unsigned code, u[8];
  int uLen;
  double dx, dy, ox, oy;
  // Identity-H takes two bytes per character, high byte first, and the call returns how many it
  // used.
  EXPECT_EQ(f->getNextChar("\x4e\x2d", 2, &code, u, 8, &uLen, &dx, &dy, &ox, &oy), 2);
  EXPECT_EQ(code, 0x4e2du);
  ASSERT_EQ(uLen, 1);
  EXPECT_EQ(u[0], 0x4e2du);
  EXPECT_STREQ(c->characterCollection->cstr(), "Adobe-Identity");
  // The code point is just the CID passed through, since Adobe-Identity says nothing about
  // characters. The font must admit that it is not reliable.
  EXPECT_TRUE(f->isUnicodeMappingUnreliable());

  // Glyph numbers are two bytes each, high byte first: 1 and 2. The odd fifth byte makes no entry.
  // The length is given since the data starts with a zero byte.
  pdf_.stream(20, "", std::string("\0\1\0\2\7", 5));
  f = font(std::string(identityFont) + "/CIDToGIDMap 20 0 R >>] >>");
  ASSERT_TRUE(f && f->isValid());
  EXPECT_EQ(composite(f.get())->cidToGlyph, (std::vector<int>{1, 2}));
  // An explicit glyph map takes this mark away, even though encoding and collection are unchanged.
  EXPECT_FALSE(composite(f.get())->identityEncodingAdobe);
  f = font(std::string(identityFont) + "/CIDToGIDMap /Identity >>] >>");
  EXPECT_TRUE(composite(f.get())->identityCidToGlyph);

  // 2^20 run-length bytes of 7 from 2^13 pairs: the map holds one entry per CID, no more.
  std::string runs;
  // A length byte of 0x81 (129) repeats the next byte 257 - 129 = 128 times. 2^13 pairs thus give
  // 2^20 bytes, or 2^19 two-byte entries, from 16 KB of data.
  for (int i = 0; i < (1 << 13); ++i) runs += std::string("\x81\x07", 2);
  pdf_.stream(21, "/Filter /RunLengthDecode", runs + "\x80");
  f = font(std::string(identityFont) + "/CIDToGIDMap 21 0 R >>] >>");
  ASSERT_TRUE(f && f->isValid());
  const std::vector<int>& map = composite(f.get())->cidToGlyph;
  // The map must stop at its limit, so a small compressed stream cannot make it grow without
  // bound. The last entry shows that it was filled right up to there.
  EXPECT_EQ(map.size(), GfxCIDFont::kMaxCidToGlyphEntries);
  EXPECT_EQ(map.back(), 0x0707);
}

TEST_F(GfxFontTest, RejectsBrokenCompositeFonts) {
  // Each row breaks one thing: no /Encoding, no /CIDSystemInfo, or a /Registry written as a name
  // where a string is required.
  const struct {
    const char* dict;
    const char* report;
  } cases[] = {
      {"<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo << "
       "/Registry (Adobe) /Ordering (Identity) >> >>] >>",
       "Missing Encoding entry in Type 0 font"},
      {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>",
       "Missing CIDSystemInfo dictionary in Type 0 descendant font"},
      {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /Subtype /CIDFontType2 "
       "/CIDSystemInfo << /Registry /Adobe /Ordering (Identity) >> >>] >>",
       "Invalid CIDSystemInfo dictionary in Type 0 descendant font"},
  };
  for (const auto& c : cases) {
    std::string said;
    auto f = font(c.dict, &said);
    // A broken font still comes back as an object. Callers have to ask isValid(), as a null check
    // does not tell them.
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->isValid()) << c.dict;
    EXPECT_NE(said.find(c.report), std::string::npos) << said;
    EXPECT_NE(said.find("Failed to parse font object"), std::string::npos) << said;
  }
}

TEST_F(GfxFontTest, FontDictionarySharesFontsByReference) {
  // F1 and F2 point to the same object, F3 and F4 are equal dictionaries written in place, and F5
  // is a number and no font at all.
  pdf_.object(5, "<< /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf_.object(11, "<< /F1 5 0 R /F2 5 0 R /F3 << /Subtype /Type1 /BaseFont /Courier >> "
                  "/F4 << /Subtype /Type1 /BaseFont /Courier >> /F5 7 >>");
  XRefTable* xref = pdf_.open();
  PdfDict* resources = pdf_.dict(11);
  std::unique_ptr<GfxFontDict> fonts;
  std::string said = reportedBy([&]() { fonts.reset(new GfxFontDict(xref, nullptr, resources)); });
  EXPECT_NE(said.find("font resource is not a dictionary"), std::string::npos) << said;
  // Counts distinct fonts, not names: the one shared by F1 and F2, then F3 and F4. F5 is left out,
  // with a report.
  ASSERT_EQ(fonts->getNumFonts(), 3);
  EXPECT_EQ(fonts->lookup("F1"), fonts->lookup("F2"));
  EXPECT_EQ(fonts->findByRef(PdfRef{5, 0}), fonts->lookup("F1"));
  EXPECT_NE(fonts->lookup("F3"), fonts->lookup("F4"));
  // Fonts written in place have no reference, so one is made up from a hash of their content.
  // Equal content gives an equal number, and generation 100000 marks it as made up.
  EXPECT_EQ(fonts->lookup("F3")->fontRef.num, fonts->lookup("F4")->fontRef.num);
  EXPECT_EQ(fonts->lookup("F3")->fontRef.gen, 100000);
  // Two fonts answer to this reference; the search returns the first.
  EXPECT_EQ(fonts->findByRef(fonts->lookup("F4")->fontRef), fonts->lookup("F3"));
  EXPECT_EQ(fonts->lookup("F5"), nullptr);

  EXPECT_EQ(fonts->lookup("F3")->directContentKey, fonts->lookup("F4")->directContentKey);
  EXPECT_FALSE(fonts->lookup("F3")->directContentKey.empty());
  // A font with a real reference needs no content key, as the reference identifies it already.
  EXPECT_TRUE(fonts->lookup("F1")->directContentKey.empty());

  const PdfRef dictRef{12, 0};
  fonts.reset(new GfxFontDict(xref, &dictRef, resources));
  // When the resource dictionary itself has a reference, no hash is needed. The number is the
  // entry's place, counted from 0, and the generation is 100000 plus the dictionary's object
  // number: 100000 + 12.
  EXPECT_EQ(fonts->lookup("F3")->fontRef.num, 2);
  EXPECT_EQ(fonts->lookup("F3")->fontRef.gen, 100012);
}

// The /K values make the two hashes collide (found by a birthday search over random
// integers); the identity stays the hash, the content key tells them apart.
TEST_F(GfxFontTest, DirectDictionariesSharingAHashKeepDifferentContentKeys) {
  pdf_.object(11, "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /K -1732780205 >> "
                  "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier /K 2008120868 >> "
                  "/F3 << /A /nx >> /F4 << /An /x >> >>");
  XRefTable* xref = pdf_.open();
  GfxFontDict fonts(xref, nullptr, pdf_.dict(11));
  GfxFont* times = fonts.lookup("F1");
  GfxFont* courier = fonts.lookup("F2");
  ASSERT_TRUE(times && courier);
  // The made-up reference alone would take these two for one font, so code that shares fonts by it
  // must compare the content key as well.
  EXPECT_EQ(times->fontRef.num, courier->fontRef.num);
  EXPECT_EQ(times->fontRef.gen, 100000);
  EXPECT_NE(times->directContentKey, courier->directContentKey);
  // Texts that run together in the hash's bytes stay apart in the key.
  ScopedObject a, b;
  pdf_.dict(11)->lookup("F3", a.out());
  pdf_.dict(11)->lookup("F4", b.out());
  // Key and value are "A" and "nx" in one, "An" and "x" in the other. Written one after the other,
  // both read "Anx".
  EXPECT_EQ(GfxFontDict::hashDirectFont(a.get()), GfxFontDict::hashDirectFont(b.get()));
  EXPECT_NE(GfxFontDict::directFontKey(a.get()), GfxFontDict::directFontKey(b.get()));
}

TEST_F(GfxFontTest, LocatesPrograms) {
  pdf_.stream(20, "", seed("FoFiTrueType", "truetype"));
  pdf_.stream(21, "", "unidentifiable bytes");
  auto f = font("<< /Subtype /Type3 /CharProcs << >> /FontDescriptor << /FontFile2 21 0 R >> >>");
  ASSERT_EQ(f->fontKind, fontType3);
  // A Type 3 font draws its glyphs from /CharProcs and has no program to locate, whatever its
  // descriptor says. The null table shows that none is needed to find that out.
  EXPECT_EQ(std::unique_ptr<FontLocation>(f->locateFont(nullptr)), nullptr);

  f = font("<< /Subtype /TrueType /FontDescriptor << /FontFile2 20 0 R >> >>");
  XRefTable* xref = pdf_.open();
  std::unique_ptr<FontLocation> location(f->locateFont(xref));
  ASSERT_TRUE(location);
  // 0 stands for a program embedded in the PDF, found by its reference; the substitute below has 1
  // and a file path.
  EXPECT_EQ(location->where, 0);
  EXPECT_EQ(location->kind, fontTrueType);
  EXPECT_EQ(location->programRef.num, 20);

  // Bold italic serif without any program: the settings' Times-BoldItalic file.
  f = font("<< /Subtype /Type1 /BaseFont /NoSuchFontAnywhere /FontDescriptor << /Flags 262210 >> >>");
  std::string said;
  said = reportedBy([&]() { location.reset(f->locateFont(xref)); });
  GString standard("Times-BoldItalic");
  int face = 0;
  double slant = 0;
  std::unique_ptr<GString> expected(globalSettings->findBase14FontFile(&standard, &face, &slant));
  // Which standard font files exist depends on the machine. Where the settings find none, the
  // right answer is no location at all, and the test ends there.
  if (!expected) {
    EXPECT_FALSE(location);
    return;
  }
  ASSERT_TRUE(location);
  EXPECT_EQ(location->substituteIndex, 11);
  EXPECT_EQ(location->where, 1);
  EXPECT_STREQ(location->path->cstr(), expected->cstr());
  EXPECT_NE(said.find("Substituting font 'Times-BoldItalic' for 'NoSuchFontAnywhere'"),
            std::string::npos) << said;
}

TEST_F(GfxFontTest, MapsCodesToTrueTypeGlyphs) {
  kel_test::TempFolder folder("lectio-fonts");
  // The facts call is used here for its effect: it writes the two font files. If it fails, the
  // loads below return null and the assertions stop the test.
  for (const char* kind : {"tt", "symbol"}) facts(std::string("build ") + kind + " '" + (folder / kind).string() + "'");
  // Symbolic with only a (3,0) subtable: the code, else 0xF000 + the code.
  std::unique_ptr<FoFiTrueType> program(FoFiTrueType::load((folder / "symbol").c_str(), 0));
  ASSERT_TRUE(program);
  auto f = font("<< /Subtype /TrueType /BaseFont /Sym /FontDescriptor << /Flags 4 >> >>");
  // The map has one glyph number per code and belongs to the caller, who frees it with memFree
  // before asking for the next.
  int* map = simple(f.get())->getCodeToGIDMap(program.get());
  EXPECT_EQ(map[0x41], 2);
  EXPECT_EQ(map[0x43], 1);
  EXPECT_EQ(map[0x44], 0);
  memFree(map);
  // Not embedded, WinAnsiEncoding, a (3,1) subtable: through the names' Unicode.
  program.reset(FoFiTrueType::load((folder / "tt").c_str(), 0));
  ASSERT_TRUE(program);
  f = font("<< /Subtype /TrueType /BaseFont /Sans /Encoding /WinAnsiEncoding "
           "/FontDescriptor << /Flags 32 >> >>");
  map = simple(f.get())->getCodeToGIDMap(program.get());
  EXPECT_EQ(map[0x41], 2);
  // 0xC1 has to go through its WinAnsi name and that name's Unicode to reach glyph 4.
  EXPECT_EQ(map[0xC1], 4);
  // 0 and -1 are different answers. Code 0x43 has a name, but the font has no glyph for it; code
  // 0x1f has no name to look up in the first place.
  EXPECT_EQ(map[0x43], 0);
  EXPECT_EQ(map[0x1f], -1);  // no name, no Unicode
  memFree(map);
}

}  // namespace

// A width array of 300,000 CIDs and as many characters looked up: a scan of the ranges per
// character took minutes; the deadline only guards against that.
TEST_F(GfxFontTest, LooksUpLargeWidthArraysQuickly) {
  constexpr int kRanges = 300000;
  std::string w = "/W [0 [";
  // The list form gives each CID a width of its own, and neighbours always differ, so the array
  // becomes 300,000 ranges of one CID each.
  for (int i = 0; i < kRanges; ++i) w += std::to_string(i % 1000) + " ";
  w += "]] /W2 [0 [";
  for (int i = 0; i < kRanges; ++i) w += "-900 400 " + std::to_string(i % 1000) + " ";
  w += "]]";
  auto f = font(std::string(identityFont) + w + " >>] >>");
  ASSERT_TRUE(f && f->isValid());
  GfxCIDFont* c = composite(f.get());
  // If ranges were merged or dropped, the lookups below would no longer be a test of size.
  ASSERT_EQ(c->advanceRanges.size(), size_t(kRanges));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < kRanges; ++i) {
    // The clock is read once per thousand lookups, so that reading it does not add much to the
    // time measured.
    if (i % 1000 == 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "at lookup " << i;
    }
    // CIDs from 300,000 up miss every range. For a plain scan this is the slowest case, as it must
    // pass all of them before giving up.
    const unsigned cid = unsigned(kRanges + i);  // past every range: the default
    ASSERT_DOUBLE_EQ(c->getAdvance(cid), 1.0);
    double vy, vx, oy;
    c->getVerticalAdvance(cid, &vy, &vx, &oy);
    ASSERT_DOUBLE_EQ(vy, -1.0);
  }
  // The last range must still be found: 299,999 % 1000 = 999, which gives 0.999.
  EXPECT_DOUBLE_EQ(c->getAdvance(kRanges - 1), 0.999);
  double vy, vx, oy;
  c->getVerticalAdvance(1234, &vy, &vx, &oy);
  EXPECT_DOUBLE_EQ(vy, -0.9);
  // CID 1234 was written with 1234 % 1000 = 234 as its y origin.
  EXPECT_DOUBLE_EQ(oy, 0.234);
}

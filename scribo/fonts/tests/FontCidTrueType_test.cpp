// Type 0 and simple TrueType fonts in written PDF files, judged by mutool, qpdf, pikepdf and
// fontTools.
#include "fonts/FontCidTrueType.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FontPaths.h"
#include "TestSupport.h"
#include "document/Document.h"
#include "document/Pages.h"
#include "fonts/FontTrueType.h"
#include "objects/Stream.h"

namespace {

using namespace FontTest;

using Scribo::CDocument;
using Scribo::CFontCidTrueType;
using ScriboTest::RunTool;
using ScriboTest::ScratchDir;

const std::string CHECKER = std::string(KEL_SOURCE_DIR) + "/scribo/fonts/tests/check_pdf_fonts.py";

std::vector<uint8_t> Encode(CFontCidTrueType* font, const std::u32string& text) {
  std::vector<uint8_t> codes;
  for (char32_t c : text) {
    const uint16_t code = font->EncodeUnicode(uint32_t(c)).value_or(0);
    codes.push_back(uint8_t(code >> 8));
    codes.push_back(uint8_t(code));
  }
  return codes;
}

// A one-page file with each line in the font at 12 points.
void WritePdf(const std::filesystem::path& pdf, const std::string& fontPath, int face,
              const std::vector<std::u32string>& lines) {
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  Scribo::CPage* page = doc.AddPage();
  ASSERT_TRUE(page);
  CFontCidTrueType* font = doc.CreateCidTrueTypeFont(Wide(fontPath), face);
  ASSERT_TRUE(font);
  page->BeginText();
  page->SetFontAndSize(font, 12);
  double y = 700;
  for (const std::u32string& line : lines) {
    const std::vector<uint8_t> codes = Encode(font, line);
    page->DrawText(50, y, codes.data(), codes.size());
    y -= 24;
  }
  page->EndText();
  ASSERT_TRUE(doc.SaveToFile(pdf.wstring()));
}

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct RoundTripCase {
  std::string font;
  int face;
  std::vector<std::u32string> lines;
  const char* embedded;
};

class TextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Text comes back through mutool's text extraction; widths, descriptor metrics and the
// ToUnicode blocks pass the fontTools/pikepdf judge; qpdf finds the file sound.
TEST_P(TextRoundTrip, ExtractsAndMeasuresLikeTheJudges) {
  const RoundTripCase& c = GetParam();
  SKIP_WITHOUT_FONT(c.font);
  ScratchDir dir;
  const auto pdf = dir / "text.pdf";
  WritePdf(pdf, c.font, c.face, c.lines);
  auto qpdf = RunTool("qpdf --check " + pdf.string());
  EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
  auto text = RunTool("mutool draw -q -F txt -o - " + pdf.string());
  for (const std::u32string& line : c.lines) {
    EXPECT_NE(text.output.find(Utf8(line)), std::string::npos) << Utf8(line) << "\n" << text.output;
  }
  auto judged = RunTool("/usr/bin/python3 " + CHECKER + " " + pdf.string() + " " + c.font + " " +
                        std::to_string(c.face));
  EXPECT_EQ(judged.exitCode, 0) << judged.output;
  EXPECT_NE(judged.output.find(std::string("embedded=") + c.embedded), std::string::npos)
      << judged.output;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TextRoundTrip,
    ::testing::Values(
        RoundTripCase{DEJAVU,
                      0,
                      {U"Latin: The quick brown fox", U"Кириллица: съешь же ещё",
                       U"Ελληνικά: γαζέες καὶ μυρτιὲς"},
                      "FontFile2"},
        RoundTripCase{LIBERATION, 0, {U"Liberation Serif: façade, naïve"}, "FontFile2"},
        RoundTripCase{WQY, 0, {U"中文字体测试：汉字"}, "FontFile2"},
        RoundTripCase{NOTO_CJK, 0, {U"日本語のテキスト", U"中文 한국어"}, "FontFile3/OpenType"},
        // Characters the face lacks draw its missing glyph and still read back as themselves.
        RoundTripCase{DEJAVU, 0, {U"lacks 中文 and 𐍈, has é", U"中 again"}, "FontFile2"},
        RoundTripCase{NOTO_CJK, 0, {U"lacks only 𐍈 here"}, "FontFile3/OpenType"},
        RoundTripCase{
            Seed("noto-cff-one-glyph.otf"), 0, {U"字 and 中 and 𐍈"}, "FontFile3/OpenType"}));

std::string StreamText(Scribo::CObjectBase* object) {
  auto* dict = dynamic_cast<Scribo::CDictObject*>(object);
  return dict && dict->GetStream() ? ScriboTest::Contents(dict->GetStream()) : "";
}

// Codes are given per glyph: a repeated character, and a second character of the same glyph,
// reuse the first code, whose ToUnicode text stays the first; a code point beyond the BMP is
// a surrogate pair; no bfchar block holds more than 100 entries.
TEST(FontCidTrueType, GivesOneCodePerGlyph) {
  SKIP_WITHOUT_FONT(DEJAVU);
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CFontCidTrueType* font = doc.CreateCidTrueTypeFont(Wide(DEJAVU), 0);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->GetCodeCount(), 1u);
  EXPECT_EQ(doc.CreateCidTrueTypeFont(Wide(DEJAVU), 0), font);
  const uint16_t a = font->EncodeUnicode('A').value_or(0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(font->EncodeUnicode('A'), a);
  const uint32_t other[] = {0x1F600};
  EXPECT_EQ(font->EncodeGID(36, other, 1), a);  // glyph 36 is DejaVu's "A"
  const uint16_t smile = font->EncodeGID(5, other, 1).value_or(0);
  EXPECT_EQ(font->GetCodeCount(), 3u);
  for (uint32_t cp = 0x410; cp < 0x410 + 150; ++cp) font->EncodeUnicode(cp);
  EXPECT_GT(font->GetWidth(a), 0);
  EXPECT_EQ(font->GetWidth(60000), 0);
  font->BeforeWrite();
  const std::string cmap = StreamText(font->Get("ToUnicode"));
  EXPECT_NE(cmap.find("<0001> <0041>\n"), std::string::npos);
  EXPECT_NE(cmap.find("<000" + std::to_string(smile) + "> <D83DDE00>\n"), std::string::npos);
  EXPECT_NE(cmap.find("100 beginbfchar"), std::string::npos);
  EXPECT_EQ(cmap.find("101 beginbfchar"), std::string::npos);
  EXPECT_EQ(cmap.find(std::to_string(font->GetCodeCount()) + " beginbfchar"), std::string::npos);
}

// Each distinct character the face lacks gets a code of its own that draws the missing glyph
// with its width: the next code in a TrueType font, a code that is no CID of the face (from the
// top down) in a CFF one. U+0000 is code 0's own text. Such codes are no glyphs of the
// program, so CIDSet leaves them out.
TEST(FontCidTrueType, GivesEachCharacterItLacksACodeOfItsOwn) {
  struct Case {
    std::string font;
    uint32_t present;             // a character the face has
    std::vector<uint16_t> codes;  // of U+4E2D, U+10348, U+0009
  };
  for (const Case& c : {Case{DEJAVU, 'A', {2, 3, 4}},
                        Case{Seed("noto-cff-one-glyph.otf"), 0x5B57, {0xFFFF, 0xFFFE, 0xFFFD}}}) {
    SCOPED_TRACE(c.font);
    SKIP_WITHOUT_FONT(c.font);
    CDocument doc;
    doc.SetPDFA(true);
    ASSERT_TRUE(doc.CreateNew());
    CFontCidTrueType* font = doc.CreateCidTrueTypeFont(Wide(c.font), 0);
    ASSERT_TRUE(font);
    const uint16_t first = font->EncodeUnicode(c.present).value_or(0);
    EXPECT_EQ(font->EncodeUnicode(0x4E2D), c.codes[0]);
    EXPECT_EQ(font->EncodeUnicode(0x10348), c.codes[1]);
    EXPECT_EQ(font->EncodeUnicode(0x4E2D), c.codes[0]);
    const uint32_t tab = 9;
    EXPECT_EQ(font->EncodeGID(0, &tab, 1), c.codes[2]);
    EXPECT_EQ(font->EncodeUnicode(0), 0);
    for (uint16_t code : c.codes) EXPECT_EQ(font->GetWidth(code), font->GetWidth(0));
    font->BeforeWrite();
    const std::string cmap = StreamText(font->Get("ToUnicode"));
    for (const char* entry : {"> <4E2D>\n", "> <D800DF48>\n", "> <0009>\n"})
      EXPECT_NE(cmap.find(entry), std::string::npos) << entry << "\n" << cmap;
    auto* descendants = dynamic_cast<Scribo::CArrayObject*>(font->Get("DescendantFonts"));
    ASSERT_TRUE(descendants);
    auto* descendant = dynamic_cast<Scribo::CDictObject*>(descendants->Get(0));
    auto* descriptor = dynamic_cast<Scribo::CDictObject*>(descendant->Get("FontDescriptor"));
    const std::string cidSet = StreamText(descriptor->Get("CIDSet"));
    for (uint16_t code : c.codes) {
      ASSERT_GT(cidSet.size(), size_t(code / 8));
      EXPECT_EQ(uint8_t(cidSet[code / 8]) & (0x80 >> (code % 8)), 0) << code;
    }
    EXPECT_NE(uint8_t(cidSet[first / 8]) & (0x80 >> (first % 8)), 0);
  }
}

// Codes run out: 65,535 in a TrueType font, and in Noto Sans CJK, whose glyphs hold every CID
// but 65535, after one character it lacks. Then a new character gets no code, while those
// given codes keep theirs. The full TrueType font is written whole: every code has its width
// in W (whose runs hold at most 8,191 entries) and its text in ToUnicode.
TEST(FontCidTrueType, RefusesCharactersOnceCodesRunOut) {
  {
    SCOPED_TRACE("TrueType");
    SKIP_WITHOUT_FONT(DEJAVU);
    ScratchDir dir;
    const auto pdf = dir / "full.pdf";
    CDocument doc;
    ASSERT_TRUE(doc.CreateNew());
    Scribo::CPage* page = doc.AddPage();
    CFontCidTrueType* font = doc.CreateCidTrueTypeFont(Wide(DEJAVU), 0);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->EncodeUnicode('A'), 1);
    uint32_t cp = 0x20000;  // CJK Extension B, which DejaVu Sans lacks
    while (font->GetCodeCount() < CFontCidTrueType::MAX_CODES) {
      ASSERT_TRUE(font->EncodeUnicode(cp++).has_value()) << cp;
    }
    EXPECT_EQ(font->EncodeUnicode(cp), std::nullopt);
    EXPECT_EQ(font->EncodeUnicode('B'), std::nullopt);
    EXPECT_EQ(font->EncodeUnicode('A'), 1);
    EXPECT_EQ(font->EncodeUnicode(cp - 1), CFontCidTrueType::MAX_CODES - 1);
    page->BeginText();
    page->SetFontAndSize(font, 12);
    const uint8_t codes[] = {0x00, 0x01, 0xFF, 0xFE};
    page->DrawText(50, 700, codes, sizeof codes);
    page->EndText();
    ASSERT_TRUE(doc.SaveToFile(pdf.wstring()));
    auto qpdf = RunTool("qpdf --check " + pdf.string());
    EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
    auto judged = RunTool(
        "/usr/bin/python3 -c \"import pikepdf, re, sys\n"
        "pdf = pikepdf.open(sys.argv[1])\n"
        "fonts = pdf.pages[0].Resources.Font\n"
        "font = fonts[list(fonts.keys())[0]]\n"
        "w = font.DescendantFonts[0].W\n"
        "widths = {}\n"
        "for i in range(0, len(w), 2):\n"
        "  for k, v in enumerate(w[i + 1]): widths[int(w[i]) + k] = int(v)\n"
        "text = font.ToUnicode.read_bytes().decode('latin-1')\n"
        "mapped = dict(re.findall(r'<([0-9A-F]{4})> <([0-9A-F]*)>', text))\n"
        "print(len(widths), widths[65534] == widths[0], len(mapped), mapped['FFFE'])\" " +
        pdf.string());
    EXPECT_EQ(judged.output, "65535 True 65535 D87FDFFC\n");
    auto text = RunTool("mutool draw -q -F txt -o - " + pdf.string());
    EXPECT_NE(text.output.find("A\xF0\xAF\xBF\xBC"), std::string::npos) << text.output;
  }
  {
    SCOPED_TRACE("CFF");
    SKIP_WITHOUT_FONT(NOTO_CJK);
    CDocument doc;
    ASSERT_TRUE(doc.CreateNew());
    CFontCidTrueType* font = doc.CreateCidTrueTypeFont(Wide(NOTO_CJK), 0);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->EncodeUnicode(0x10348), 0xFFFF);
    EXPECT_EQ(font->EncodeUnicode(0x1F600), std::nullopt);
    EXPECT_EQ(font->EncodeUnicode(0x10348), 0xFFFF);
    EXPECT_TRUE(font->EncodeUnicode(0x4E2D).has_value());
  }
}

TEST(FontCidTrueType, CidSetMarksTheCodesInUse) {
  SKIP_WITHOUT_FONT(DEJAVU);
  struct Case {
    size_t codes;
    std::string bytes;
  };
  for (const Case& c : {Case{1, std::string(1, '\0')}, Case{8, "\x7F"}, Case{10, "\x7F\xC0"}}) {
    CDocument doc;
    doc.SetPDFA(true);
    ASSERT_TRUE(doc.CreateNew());
    CFontCidTrueType* font = doc.CreateCidTrueTypeFont(Wide(DEJAVU), 0);
    ASSERT_TRUE(font);
    for (uint32_t cp = 'a'; font->GetCodeCount() < c.codes; ++cp) font->EncodeUnicode(cp);
    font->BeforeWrite();
    auto* descendants = dynamic_cast<Scribo::CArrayObject*>(font->Get("DescendantFonts"));
    ASSERT_TRUE(descendants);
    auto* descendant = dynamic_cast<Scribo::CDictObject*>(descendants->Get(0));
    auto* descriptor = dynamic_cast<Scribo::CDictObject*>(descendant->Get("FontDescriptor"));
    EXPECT_EQ(StreamText(descriptor->Get("CIDSet")), c.bytes) << c.codes << " codes";
  }
}

// The subset tag comes first, then the family name and the style suffixes.
TEST(FontCidTrueType, NamesTheSubsetAfterFamilyAndStyle) {
  SKIP_WITHOUT_FONT(DEJAVU_BOLD_OBLIQUE);
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CFontCidTrueType* font = doc.CreateCidTrueTypeFont(Wide(DEJAVU_BOLD_OBLIQUE), 0);
  ASSERT_TRUE(font);
  auto* name = dynamic_cast<Scribo::CNameObject*>(font->Get("BaseFont"));
  ASSERT_TRUE(name);
  EXPECT_STREQ(name->Get(), "BAAAAA+DejaVu Sans-Italic-Bold");
  EXPECT_TRUE(font->IsBold());
  EXPECT_TRUE(font->IsItalic());
}

// Beyond 30 open faces the least recently used closes; it reopens when it needs its face.
TEST(FontCidTrueType, ClosedFacesReopenWhenNeeded) {
  ScratchDir dir;
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  std::vector<CFontCidTrueType*> fonts;
  for (int i = 0; i < 31; ++i) {
    const auto path = dir / ("font" + std::to_string(i) + ".ttf");
    std::filesystem::copy_file(Seed("dejavu-two-letters.ttf"), path);
    fonts.push_back(doc.CreateCidTrueTypeFont(path.wstring(), 0));
    ASSERT_TRUE(fonts.back());
  }
  EXPECT_FALSE(fonts[0]->IsFaceOpen());
  EXPECT_TRUE(fonts[30]->IsFaceOpen());
  const uint16_t code = fonts[0]->EncodeUnicode('A').value_or(0);
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(fonts[0]->IsFaceOpen());
  EXPECT_EQ(fonts[0]->GetWidth(code),
            fonts[30]->GetWidth(fonts[30]->EncodeUnicode('A').value_or(0)));
}

// A font file replaced by another font between drawing and saving (its face closed by the
// open-face limit meanwhile and opened again for more text) leaves the font as it was read:
// every code's glyph in the embedded program, its width and its text are those of the file
// read first, as fontTools and mutool find them.
TEST(FontCidTrueType, AFontFileReplacedBeforeTheSaveKeepsTheFontRead) {
  SKIP_WITHOUT_FONT(DEJAVU);
  SKIP_WITHOUT_FONT(LIBERATION);
  ScratchDir dir;
  const auto path = dir / "font.ttf";
  const auto original = dir / "original.ttf";
  std::filesystem::copy_file(DEJAVU, path);
  std::filesystem::copy_file(DEJAVU, original);
  const auto pdf = dir / "text.pdf";
  {
    CDocument doc;
    ASSERT_TRUE(doc.CreateNew());
    Scribo::CPage* page = doc.AddPage();
    ASSERT_TRUE(page);
    CFontCidTrueType* font = doc.CreateCidTrueTypeFont(path.wstring(), 0);
    ASSERT_TRUE(font);
    page->BeginText();
    page->SetFontAndSize(font, 12);
    const std::vector<uint8_t> first = Encode(font, U"Hello there");
    page->DrawText(50, 700, first.data(), first.size());
    // Thirty more faces close this font's face.
    for (int i = 0; i < 30; ++i) {
      const auto other = dir / ("other" + std::to_string(i) + ".ttf");
      std::filesystem::copy_file(DEJAVU, other);
      ASSERT_TRUE(doc.CreateCidTrueTypeFont(other.wstring(), 0));
    }
    ASSERT_FALSE(font->IsFaceOpen());
    std::filesystem::copy_file(LIBERATION, dir / "replacement.ttf");
    std::filesystem::rename(dir / "replacement.ttf", path);
    const std::vector<uint8_t> second = Encode(font, U"Quick brown fox");
    EXPECT_TRUE(font->IsFaceOpen());
    page->DrawText(50, 676, second.data(), second.size());
    page->EndText();
    ASSERT_TRUE(doc.SaveToFile(pdf.wstring()));
  }
  auto qpdf = RunTool("qpdf --check " + pdf.string());
  EXPECT_EQ(qpdf.exitCode, 0) << qpdf.output;
  auto text = RunTool("mutool draw -q -F txt -o - " + pdf.string());
  EXPECT_NE(text.output.find("Hello there"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Quick brown fox"), std::string::npos) << text.output;
  auto judged =
      RunTool("/usr/bin/python3 " + CHECKER + " " + pdf.string() + " " + original.string() + " 0");
  EXPECT_EQ(judged.exitCode, 0) << judged.output;
}

// Licences that forbid embedding (fsType 2, 4) leave the font named only; a file that is no
// font embeds nothing and draws code 0; the files stay sound either way.
TEST(FontCidTrueType, EmbedsOnlyWhatItMayAndCan) {
  ScratchDir dir;
  struct Case {
    std::string name;
    int fsType;  // -1: not a font at all
    bool simpleEmbedded;
    // A Type 0 font is embedded whatever its licence bits: readers cannot map Identity-H
    // codes to glyphs without the program.
    bool type0Embedded;
  };
  for (const Case& c :
       {Case{"restricted", 2, false, true}, Case{"preview", 4, false, true},
        Case{"editable", 8, true, true}, Case{"installable", 0, true, true},
        Case{"junk", -1, false, false}}) {
    const auto font = dir / (c.name + ".ttf");
    if (c.fsType < 0) {
      ScriboTest::WriteFile(font, "not a font at all, only some bytes");
    } else {
      auto made = RunTool("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" +
                          Seed("dejavu-two-letters.ttf") + "'); f['OS/2'].fsType = " +
                          std::to_string(c.fsType) + "; f.save('" + font.string() + "')\"");
      ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    for (bool simple : {false, true}) {
      CDocument doc;
      ASSERT_TRUE(doc.CreateNew());
      Scribo::CPage* page = doc.AddPage();
      CFontCidTrueType* cid = doc.CreateCidTrueTypeFont(font.wstring(), 0);
      ASSERT_TRUE(cid);
      if (c.fsType < 0) {
        // No face, no code: the text is refused rather than drawn as code 0.
        EXPECT_EQ(cid->EncodeUnicode('A'), std::nullopt);
      }
      Scribo::CFontDict* used = cid;
      if (simple) used = doc.FindTrueTypeFont(cid);
      ASSERT_TRUE(used);
      page->BeginText();
      page->SetFontAndSize(used, 12);
      const uint8_t codes[] = {0, 1};
      page->DrawText(10, 10, codes, 2);
      page->EndText();
      const auto pdf = dir / (c.name + (simple ? "-simple.pdf" : ".pdf"));
      ASSERT_TRUE(doc.SaveToFile(pdf.wstring()));
      auto qpdf = RunTool("qpdf --check " + pdf.string());
      EXPECT_EQ(qpdf.exitCode, 0) << c.name << "\n" << qpdf.output;
      // The simple font's file also holds the Type 0 font it was made from: ask its own
      // descriptor.
      bool embedded = ScriboTest::ReadFile(pdf).find("/FontFile2") != std::string::npos;
      if (simple) {
        const auto* descriptor = dynamic_cast<Scribo::CDictObject*>(used->Get("FontDescriptor"));
        embedded = descriptor && descriptor->Get("FontFile2");
      }
      EXPECT_EQ(embedded, simple ? c.simpleEmbedded : c.type0Embedded) << pdf;
    }
  }
}

// A second write (a second save, or a retry after a failed one) fills each stream anew: the
// same program, map, set and ToUnicode, with the same Length1, never a second copy after the
// first.
TEST(FontCidTrueType, WritingTwiceWritesTheSameStreams) {
  SKIP_WITHOUT_FONT(DEJAVU);
  CDocument doc;
  doc.SetPDFA(true);
  ASSERT_TRUE(doc.CreateNew());
  CFontCidTrueType* font = doc.CreateCidTrueTypeFont(Wide(DEJAVU), 0);
  ASSERT_TRUE(font);
  for (uint32_t cp = 'a'; cp <= 'z'; ++cp) font->EncodeUnicode(cp);
  Scribo::CFontTrueType* simple = doc.FindTrueTypeFont(font);
  ASSERT_TRUE(simple);
  auto* descendants = dynamic_cast<Scribo::CArrayObject*>(font->Get("DescendantFonts"));
  ASSERT_TRUE(descendants);
  auto* descendant = dynamic_cast<Scribo::CDictObject*>(descendants->Get(0));
  auto* descriptor = dynamic_cast<Scribo::CDictObject*>(descendant->Get("FontDescriptor"));
  auto* simpleDescriptor = dynamic_cast<Scribo::CDictObject*>(simple->Get("FontDescriptor"));
  ASSERT_TRUE(descriptor && simpleDescriptor);
  auto streams = [&] {
    return std::vector<std::string>{StreamText(font->Get("ToUnicode")),
                                    StreamText(descriptor->Get("FontFile2")),
                                    StreamText(descriptor->Get("CIDSet")),
                                    StreamText(descendant->Get("CIDToGIDMap")),
                                    StreamText(simpleDescriptor->Get("FontFile2"))};
  };
  font->BeforeWrite();
  simple->BeforeWrite();
  const std::vector<std::string> first = streams();
  font->BeforeWrite();
  simple->BeforeWrite();
  EXPECT_EQ(streams(), first);
  const std::string& cmap = first[0];
  EXPECT_EQ(cmap.find("begincmap"), cmap.rfind("begincmap")) << cmap;
  for (const std::string& stream : first) EXPECT_FALSE(stream.empty());
  auto* program = dynamic_cast<Scribo::CDictObject*>(descriptor->Get("FontFile2"));
  auto* length = dynamic_cast<Scribo::CNumberObject*>(program->Get("Length1"));
  ASSERT_TRUE(length);
  EXPECT_EQ(size_t(length->Get()), first[1].size());
}

// The simple font: 256 WinAnsi widths, the name without a subset tag, metrics per mille.
TEST(FontTrueType, MeasuresWinAnsiCodes) {
  SKIP_WITHOUT_FONT(DEJAVU);
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  CFontCidTrueType* cid = doc.CreateCidTrueTypeFont(Wide(DEJAVU), 0);
  Scribo::CFontTrueType* font = doc.FindTrueTypeFont(cid);
  ASSERT_TRUE(font);
  EXPECT_EQ(doc.FindTrueTypeFont(cid), font);
  auto* widths = dynamic_cast<Scribo::CArrayObject*>(font->Get("Widths"));
  ASSERT_TRUE(widths);
  ASSERT_EQ(widths->GetCount(), 256u);
  auto width = [&](size_t code) {
    return dynamic_cast<Scribo::CNumberObject*>(widths->Get(code))->Get();
  };
  auto judged = RunTool("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" +
                        std::string(DEJAVU) +
                        "'); c = f.getBestCmap(); m = f['hmtx']; "
                        "e = f['head'].unitsPerEm; "
                        "print(*[int(m[c[u]][0] * 1000 / e) for u in (0xE9, 0x20AC, 0x41)])\"");
  EXPECT_EQ(judged.output, std::to_string(width(0xE9)) + " " + std::to_string(width(0x80)) + " " +
                               std::to_string(width(0x41)) + "\n");
  auto* name = dynamic_cast<Scribo::CNameObject*>(font->Get("BaseFont"));
  ASSERT_TRUE(name);
  EXPECT_STREQ(name->Get(), "DejaVu Sans");
  EXPECT_GT(font->GetLineHeight(), 1000);
  EXPECT_LT(font->GetLineHeight(), 3000);
}

}  // namespace

// CapHeight in 1/1000 em: from OS/2 when it states one, else from the face's "H" (DejaVu
// Sans has an OS/2 table of version 1: its H is 1493 of 2048 units high).
TEST(FontCidTrueType, CapHeightIsInThousandthsOfAnEm) {
  SKIP_WITHOUT_FONT(DEJAVU);
  SKIP_WITHOUT_FONT(LIBERATION);
  struct Row {
    const char* font;
    const char* expression;  // what fontTools says, in 1/1000 em
  } rows[] = {
      {DEJAVU, "int(f['glyf']['H'].yMax * 1000 / f['head'].unitsPerEm)"},
      {LIBERATION, "int(f['OS/2'].sCapHeight * 1000 / f['head'].unitsPerEm)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.font);
    CDocument doc;
    ASSERT_TRUE(doc.CreateNew());
    CFontCidTrueType* font = doc.CreateCidTrueTypeFont(Wide(row.font), 0);
    ASSERT_TRUE(font);
    const auto* descendant = dynamic_cast<Scribo::CArrayObject*>(font->Get("DescendantFonts"));
    ASSERT_TRUE(descendant);
    const auto* fontDict = dynamic_cast<Scribo::CDictObject*>(descendant->Get(0));
    ASSERT_TRUE(fontDict);
    const auto* descriptor = dynamic_cast<Scribo::CDictObject*>(fontDict->Get("FontDescriptor"));
    ASSERT_TRUE(descriptor);
    const auto* cap = dynamic_cast<Scribo::CNumberObject*>(descriptor->Get("CapHeight"));
    ASSERT_TRUE(cap);
    const auto said = RunTool("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" +
                              std::string(row.font) + "'); print(" + row.expression + ")\"");
    ASSERT_EQ(said.exitCode, 0) << said.output;
    EXPECT_EQ(std::to_string(cap->Get()) + "\n", said.output);
  }
}

// Coverage and glyph boxes, as the renderer's font fallback and comb fields ask for them.
TEST(FontCidTrueType, AnswersGlyphCoverageAndBoxWidths) {
  SKIP_WITHOUT_FONT(DEJAVU);
  CDocument doc;
  ASSERT_TRUE(doc.CreateNew());
  ASSERT_TRUE(doc.CreateCidTrueTypeFont(Wide(DEJAVU), 0));
  CFontCidTrueType* font = doc.FindCidTrueTypeFont(Wide(DEJAVU), 0);
  EXPECT_TRUE(font->HasGlyph('A'));
  EXPECT_TRUE(font->HasGlyph(0x0416));  // Cyrillic Zhe
  EXPECT_FALSE(font->HasGlyph(0x4E2D));  // no CJK in DejaVu Sans
  const uint16_t i = font->EncodeUnicode('i').value_or(0);
  const uint16_t w = font->EncodeUnicode('W').value_or(0);
  EXPECT_GT(font->GetGlyphBoxWidth(w), font->GetGlyphBoxWidth(i));
  EXPECT_LT(font->GetGlyphBoxWidth(i), font->GetWidth(i)) << "the box lies inside the advance";
  const auto said = RunTool(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" + std::string(DEJAVU) +
      "'); g = f['glyf']['W']; print(int((g.xMax - g.xMin) * 1000 / f['head'].unitsPerEm))\"");
  EXPECT_EQ(std::to_string(font->GetGlyphBoxWidth(w)) + "\n", said.output);
  EXPECT_EQ(font->GetGlyphBoxWidth(999), 0) << "an unknown code";
}

// A face whose licence forbids editable embedding still gets its program embedded in a
// Type 0 font (the standard names resolve to URW faces that carry such bits).
TEST(FontCidTrueType, EmbedsTheProgramWhateverTheLicenceBits) {
  ScratchDir dir;
  const auto font = dir / "restricted.ttf";
  auto made = RunTool("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" +
                      Seed("dejavu-two-letters.ttf") + "'); f['OS/2'].fsType = 2; f.save('" +
                      font.string() + "')\"");
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const auto pdf = dir / "restricted.pdf";
  WritePdf(pdf, font.string(), 0, {U"A\u00e9A"});
  const auto drawn = RunTool("mutool draw -q -F txt -o - " + pdf.string() + " 2>&1");
  EXPECT_NE(drawn.output.find("A\xc3\xa9" "A"), std::string::npos) << drawn.output;
  const auto judged = RunTool("/usr/bin/python3 " + CHECKER + " " + pdf.string() + " " +
                              font.string() + " 0");
  EXPECT_EQ(judged.exitCode, 0) << judged.output;
  EXPECT_NE(judged.output.find("embedded=FontFile2"), std::string::npos) << judged.output;
}

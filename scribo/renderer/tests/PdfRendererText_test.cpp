// Text through CPdfRenderer: batched text objects read back by pikepdf, and text extracted
// again by mutool.
#include <gtest/gtest.h>

#include <kel_test/CostGrowth.h>
#include <kel_test/FreshStreams.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include "fonts/tests/FontPaths.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "scribo/PdfRenderer.h"

using FontTest::DEJAVU;
using FontTest::Wide;
using FontTest::WQY;
using ScriboTest::RendererFixture;

namespace {

const char* const TYPE1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A renderer over the installed fonts with one A4 page and the font file set by path.
class TextFixture : public ::testing::Test {
 protected:
  TextFixture() : fonts(NSFonts::NSApplicationFontsWorker::Create()), fixture(fonts.get()) {
    fixture.renderer.NewPage();
    fixture.renderer.put_FontPath(Wide(DEJAVU));
    fixture.renderer.put_FontSize(12);
  }
  CPdfRenderer& r() { return fixture.renderer; }

  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts;
  RendererFixture fixture;
};

TEST_F(TextFixture, GlyphsOnOneBaselineShareOneTextObject) {
  SKIP_WITHOUT_FONT(DEJAVU);
  EXPECT_EQ(r().CommandDrawTextCHAR('A', 20, 50, 0, 0), 0);
  EXPECT_EQ(r().CommandDrawTextCHAR('B', 20 + 12 * 0.684 * 25.4 / 72, 50, 0, 0), 0);
  // Brush colour changes between runs: fill and stroke colour come between them.
  r().put_BrushColor1(0x0000FF);
  EXPECT_EQ(r().CommandDrawTextCHAR('C', 40, 50, 0, 0), 0);
  const std::string page = fixture.SavedContents();
  EXPECT_EQ(Occurrences(page, "BT\n"), 1u) << page;
  EXPECT_EQ(Occurrences(page, " Tf\n"), 1u) << page;
  EXPECT_EQ(Occurrences(page, "1 0 0 rg\n1 0 0 RG\n"), 1u) << page;
  EXPECT_LT(page.find("<00010002>"), page.find(" rg\n")) << page;
}

TEST_F(TextFixture, MissingStylesAreDrawnFaux) {
  SKIP_WITHOUT_FONT(DEJAVU);
  r().put_FontStyle(3);  // bold italic asked of an upright regular face
  EXPECT_EQ(r().CommandDrawTextCHAR('A', 20, 50, 0, 0), 0);
  EXPECT_EQ(r().CommandDrawTextCHAR('B', 20, 80, 0, 0), 0);
  const std::string page = fixture.SavedContents();
  EXPECT_EQ(Occurrences(page, "0.343 w\n"), 1u) << page;
  EXPECT_EQ(Occurrences(page, "2 Tr\n"), 1u) << page;
  EXPECT_EQ(Occurrences(page, "1 0 0.26 1 0 0 Tm\n"), 1u) << page;
}

// The text layer of a scanned page: invisible, stretched over its box; with a font path the
// same name draws ordinary text.
TEST_F(TextFixture, InvisibleTextStretchesOverItsBox) {
  SKIP_WITHOUT_FONT(DEJAVU);
  r().put_FontPath(L"");
  r().put_FontName(L"DjvuEmptyFont");
  EXPECT_EQ(r().CommandDrawText(L"scan", 20, 50, 80, 10), 0);
  std::string page = fixture.SavedContents();
  EXPECT_EQ(Occurrences(page, "3 Tr\n"), 1u) << page;
  EXPECT_EQ(Occurrences(page, " Tz\n"), 1u) << page;
  r().NewPage();
  r().put_FontName(L"DjvuEmptyFont");
  r().put_FontPath(Wide(DEJAVU));
  r().put_FontSize(12);
  EXPECT_EQ(r().CommandDrawText(L"scan", 20, 50, 80, 10), 0);
  page = fixture.SavedContents();
  EXPECT_EQ(Occurrences(page, "3 Tr\n"), 1u) << page;  // the first page's
  EXPECT_EQ(Occurrences(page, "/F1 12 Tf\n"), 1u) << page;
}

// Nothing is drawn for a Type 1 file, for text of unpaired surrogates or without a page.
TEST_F(TextFixture, TextWithoutFontOrCharactersIsRefused) {
  SKIP_WITHOUT_FONT(DEJAVU);
  EXPECT_EQ(r().CommandDrawText(std::wstring{wchar_t(0xD800), L'A'}, 20, 50, 0, 0), 1);
  EXPECT_EQ(r().CommandDrawText(std::wstring{wchar_t(0xDC00)}, 20, 50, 0, 0), 1);
  EXPECT_EQ(r().CommandDrawTextEx(L"", nullptr, 0, 20, 50, 0, 0), 1);
  // Three glyph indices and two characters: the glyph indices stand for themselves.
  const uint32_t gids[] = {36, 37, 38};
  EXPECT_EQ(r().CommandDrawTextEx(L"AB", gids, 3, 20, 50, 0, 0), 0);
  if (std::filesystem::exists(TYPE1)) {
    r().put_FontPath(Wide(TYPE1));
    EXPECT_EQ(r().CommandDrawTextCHAR('A', 20, 50, 0, 0), 1);
  }
  CPdfRenderer noPage(fonts.get());
  EXPECT_EQ(noPage.CommandDrawTextCHAR('A', 20, 50, 0, 0), 1);
}

// The message of a font file that cannot be loaded goes out narrow: a host that had not
// printed yet still prints on both of its streams afterwards.
TEST_F(TextFixture, AFontThatCannotLoadIsToldWithoutTakingTheHostsStreams) {
  const std::string missing = "/nonexistent/kel-font.ttf";
  r().put_FontPath(Wide(missing.c_str()));
  const kel_test::StreamsSeen seen =
      kel_test::RunInFreshStreams([&] { r().CommandDrawTextCHAR('A', 20, 50, 0, 0); });
  EXPECT_EQ(seen.out, "Scribo: Can't load fontfile " + missing + "\n" + kel_test::kHostOutLines);
  EXPECT_EQ(seen.err, kel_test::kHostErrLines);
}

TEST_F(TextFixture, TextOnThePathIsStroked) {
  SKIP_WITHOUT_FONT(DEJAVU);
  EXPECT_EQ(r().PathCommandText(L"Hi", 20, 50, 0, 0), 0);
  EXPECT_EQ(r().PathCommandText(L"", 20, 50, 0, 0), 1);
  EXPECT_EQ(r().DrawPath(c_nStroke), 0);
  const std::string page = fixture.SavedContents();
  const size_t bt = page.find("BT\n");
  ASSERT_NE(bt, std::string::npos) << page;
  EXPECT_LT(bt, page.find("1 Tr\n"));
  EXPECT_LT(page.find("1 Tr\n"), page.find(" Tj\n"));
  EXPECT_LT(page.find(" Tj\n"), page.find("ET\n"));
  EXPECT_LT(page.find("ET\n"), page.find("S\n")) << page;
}

// A text clip as the reader sends one (clip mode 7): glyph by glyph, each under its own
// transform while the coordinates are converted. What is filled after it shows inside each
// glyph where it stands, and nowhere else (mutool draws the page).
TEST_F(TextFixture, ATextClipKeepsEachGlyphWhereItWasGivenAndShowsWhatItClips) {
  SKIP_WITHOUT_FONT(DEJAVU);
  r().put_FontSize(200);
  r().BeginCommand(c_nClipType);
  r().put_ClipMode(0);
  r().StartConvertCoordsToIdentity();
  for (double x : {20.0, 120.0}) {
    r().SetTransform(1, 0, 0, 1, x, 150);
    EXPECT_EQ(r().PathCommandTextCHAR('H', 0, 0, 0, 0), 0);
  }
  r().EndCommand(c_nPathType);
  r().EndCommand(c_nClipType);
  r().PathCommandEnd();
  r().EndConvertCoordsToIdentity();
  r().ResetTransform();
  r().put_BrushColor1(0x0000FF);
  ScriboTest::FillRect(r(), 0, 0, 210, 297);
  const ScriboTest::TPicture page =
      ScriboTest::DrawPage(fixture.SavedPath(), 1, fixture.folder.Path().string());
  // Red pixels left and right of the page's middle, and on rows far above the glyphs.
  int left = 0, right = 0, above = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (page.At(x, y) != "ff0000") continue;
      (x < page.width / 2 ? left : right) += 1;
      above += y < 250;
    }
  }
  EXPECT_GT(left, 1000);
  EXPECT_GT(right, 1000);
  EXPECT_EQ(above, 0);
  EXPECT_EQ(page.At(5, 5), "ffffff");
}

// Latin, Cyrillic, Greek and CJK text comes back out of the file through mutool.
TEST_F(TextFixture, ScriptsRoundTripThroughMutool) {
  SKIP_WITHOUT_FONT(DEJAVU);
  SKIP_WITHOUT_FONT(WQY);
  const std::wstring lines[] = {L"Latin text",
                                L"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430",
                                L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"};
  double y = 30;
  for (const std::wstring& line : lines) {
    EXPECT_EQ(r().CommandDrawText(line, 20, y, 0, 0), 0);
    y += 10;
  }
  r().put_FontPath(Wide(WQY));
  EXPECT_EQ(r().CommandDrawText(L"\u4E2D\u6587\u5B57\u4F53", 20, y, 0, 0), 0);
  const std::string path = fixture.SavedPath();
  auto text = kel_test::RunCommand("mutool draw -q -F txt -o - " + path + " 2>/dev/null");
  for (const char* want : {"Latin text", "Кириллица", "Ελληνικά", "中文字体"}) {
    EXPECT_NE(text.output.find(want), std::string::npos) << want << "\n" << text.output;
  }
}

// Glyph IDs past the face's glyph count (DejaVu Sans has about 6,000) draw .notdef: the
// subset holds no such glyph, so a reader would be sent to a glyph the font lacks. The text
// they stand for still reads back.
TEST_F(TextFixture, GlyphIdsTheFontLacksDrawNotdef) {
  SKIP_WITHOUT_FONT(DEJAVU);
  const uint32_t gids[] = {36, 60000, 65535};
  EXPECT_EQ(r().CommandDrawTextEx(L"Axy", gids, 3, 20, 50, 0, 0), 0);
  EXPECT_EQ(r().CommandDrawTextExCHAR('z', 40000, 20, 70, 0, 0), 0);
  const std::string path = fixture.SavedPath();
  const auto drawn = kel_test::RunCommand("mutool draw -q -o /dev/null -F pgm " + path + " 2>&1");
  EXPECT_EQ(drawn.exitCode, 0);
  EXPECT_EQ(drawn.output.find("invalid glyph index"), std::string::npos) << drawn.output;
  // Glyph 36 keeps its own code; each missing one draws .notdef under a code of its own,
  // which its CIDToGIDMap entry sends to glyph 0 and its ToUnicode entry to its character.
  const std::string page = fixture.SavedContents();
  EXPECT_NE(page.find("<000100020003>"), std::string::npos) << page;
  EXPECT_NE(page.find("<0004> Tj"), std::string::npos) << page;
  const auto map = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import pikepdf, sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "font = pdf.pages[0].Resources.Font\n"
      "print(list(font[list(font.keys())[0]].DescendantFonts[0].CIDToGIDMap.read_bytes()))\" " +
      path + " 2>&1");
  EXPECT_NE(map.output.find(", 0, 0, 0, 0, 0, 0]"), std::string::npos) << map.output;
  const auto text = kel_test::RunCommand("mutool draw -q -F txt -o - " + path + " 2>/dev/null");
  EXPECT_NE(text.output.find("Axy"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("z"), std::string::npos) << text.output;
}

// The bytes of page 1 drawn in grey at 72 dpi by ghostscript and, when asked, by mutool.
std::string Pixels(const std::string& file, bool byMutool) {
  const std::string gs = kel_test::RunCommand(
                             "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw "
                             "-r72 -dFirstPage=1 -dLastPage=1 -sOutputFile=- " +
                             file + " 2>/dev/null")
                             .output;
  EXPECT_GT(gs.size(), 1000u);
  if (!byMutool) return gs;
  const std::string mutool =
      kel_test::RunCommand("mutool draw -q -r 72 -F pgm -o " + file + ".pgm " + file +
                           " 1 >/dev/null 2>&1 && cat " + file + ".pgm")
          .output;
  EXPECT_GT(mutool.size(), 1000u);
  return gs + mutool;
}

// The seed CID-keyed CFF font with a box for its missing glyph, which is empty there.
std::string BoxedCffFont(const std::string& folder) {
  const std::string path = folder + "/boxed.otf";
  const auto made = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "font = TTFont(sys.argv[1])\n"
      "glyph = font['CFF '].cff.topDictIndex[0].CharStrings['.notdef']\n"
      "glyph.decompile()\n"
      "glyph.program = [100, 0, 'rmoveto', 600, 0, 'rlineto', 0, 700, 'rlineto', -600, 0,"
      " 'rlineto', 'endchar']\n"
      "glyph.bytecode = None\n"
      "font.save(sys.argv[2])\" " +
      FontTest::Seed("noto-cff-one-glyph.otf") + " " + path + " 2>&1");
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return path;
}

// Text the face lacks draws as before, when all such characters shared code 0: the missing
// glyph at its width. Each file draws the same glyphs, once for text with characters the
// face lacks and once by glyph index for text with U+0000 in their place. In a CFF font such
// text takes codes that are no CID of the font; a CID without a glyph draws CID 0, as
// ghostscript does, but mutool draws no glyph for it (the advance stays).
TEST(MissingGlyphs, DrawTheSamePixelsAsGlyphZero) {
  struct Case {
    std::string font;
    std::wstring text;
    std::vector<uint32_t> gids;  // of the text, 0 where the face lacks the character
    bool byMutool;
  };
  const kel_test::TempFolder folder("scribo-missing");
  const std::vector<Case> cases = {
      {DEJAVU, L"a\u4E2Db\U00010348c", {68, 0, 69, 0, 70}, true},
      {BoxedCffFont(folder.Path().string()), L"\u5B57\u4E2D\u5B57x", {1, 0, 1, 0}, false},
  };
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    SKIP_WITHOUT_FONT(c.font);
    std::string drawn[2];
    for (int byGlyph = 0; byGlyph < 2; ++byGlyph) {
      RendererFixture fixture(fonts.get());
      CPdfRenderer& r = fixture.renderer;
      r.NewPage();
      r.put_Width(60);
      r.put_Height(20);
      r.put_FontPath(Wide(c.font));
      r.put_FontSize(36);
      if (byGlyph) {
        std::wstring text = c.text;
        for (size_t i = 0; i < text.size(); ++i)
          if (c.gids[i] == 0) text[i] = 0;
        ASSERT_EQ(r.CommandDrawTextEx(text, c.gids.data(), uint32_t(c.gids.size()), 2, 15, 0, 0),
                  0);
      } else {
        ASSERT_EQ(r.CommandDrawText(c.text, 2, 15, 0, 0), 0);
      }
      drawn[byGlyph] = Pixels(fixture.SavedPath(), c.byMutool);
    }
    EXPECT_TRUE(drawn[0] == drawn[1]);
  }
}

// Noto Sans CJK's glyphs hold every CID but 65535: of the characters it lacks, only one can
// have a code of its own. Each way of drawing text refuses a text with two (answers 1, says
// why on the standard error stream) and draws nothing of it, where it drew them as the
// missing glyph's code 0, which reads back as U+0000. (Form fields take such characters
// from installed fonts that have them, so what they refuse depends on the machine.)
TEST(NoCodeLeft, TextIsRefusedWhole) {
  SKIP_WITHOUT_FONT(FontTest::NOTO_CJK);
  const std::wstring text = L"\u4E2D\U00010348\U0001F600";
  struct Case {
    const char* name;
    long (*draw)(CPdfRenderer&, const std::wstring&);
  };
  const Case cases[] = {
      {"CommandDrawText",
       [](CPdfRenderer& r, const std::wstring& t) { return r.CommandDrawText(t, 10, 20, 0, 0); }},
      {"CommandDrawTextEx",
       [](CPdfRenderer& r, const std::wstring& t) {
         return r.CommandDrawTextEx(t, nullptr, 0, 10, 20, 0, 0);
       }},
      {"PathCommandText",
       [](CPdfRenderer& r, const std::wstring& t) {
         r.PathCommandStart();
         const long answer = r.PathCommandText(t, 10, 20, 0, 0);
         r.DrawPath(c_nStroke);
         r.PathCommandEnd();
         return answer;
       }},
  };
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RendererFixture fixture(fonts.get());
    CPdfRenderer& r = fixture.renderer;
    ASSERT_EQ(r.NewPage(), 0);
    r.put_FontPath(Wide(FontTest::NOTO_CJK));
    r.put_FontSize(12);
    testing::internal::CaptureStderr();
    const long answer = c.draw(r, text);
    const std::string message = testing::internal::GetCapturedStderr();
    r.EndCommand(c_nPageType);
    EXPECT_EQ(answer, 1);
    EXPECT_NE(message.find("has no code left for U+1F600"), std::string::npos) << message;
    const std::string path = fixture.SavedPath();
    EXPECT_EQ(kel_test::RunCommand("qpdf --check " + path + " >/dev/null 2>&1").exitCode, 0);
    const auto drawn = kel_test::RunCommand("mutool draw -q -F txt -o - " + path + " 2>/dev/null");
    EXPECT_EQ(drawn.output.find("\xE4\xB8\xAD"), std::string::npos) << drawn.output;  // U+4E2D
  }
}

// Text is outside input: many distinct characters of a large face, in one text or a run
// each, grow the font's subset and its character map in linear time and memory.
kel_test::CostPreparation DistinctCharactersWritten(
    std::function<void(CPdfRenderer&, const std::wstring&)> draw) {
  return [draw = std::move(draw)](size_t n) {
    std::wstring text;
    for (size_t i = 0; i < n; ++i) text += static_cast<wchar_t>(0x4E00 + i % 0x5000);
    struct Page {
      const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts{NSFonts::NSApplicationFontsWorker::Create()};
      RendererFixture fixture{fonts.get()};
    };
    auto page = std::make_shared<Page>();
    page->fixture.renderer.NewPage();
    page->fixture.renderer.put_FontPath(Wide(WQY));
    page->fixture.renderer.put_FontSize(12);
    return [page, draw, text] {
      draw(page->fixture.renderer, text);
      const std::string path = page->fixture.SavedPath();
      EXPECT_GT(std::filesystem::file_size(path), text.size()) << "each character's glyph is in the file";
    };
  };
}

TEST(PdfRendererText, DistinctCharactersCostLinearTimeAndMemory) {
  SKIP_WITHOUT_FONT(WQY);
  kel_test::ExpectLinearGrowth({
      {"one text of distinct characters", DistinctCharactersWritten([](CPdfRenderer& r, const std::wstring& text) {
         r.CommandDrawText(text, 10, 20, 0, 0);
       }), 1 << 12, 1 << 13, true},
      {"a run for each distinct character", DistinctCharactersWritten([](CPdfRenderer& r, const std::wstring& text) {
         for (size_t i = 0; i < text.size(); ++i)
           r.CommandDrawText(text.substr(i, 1), 10 + static_cast<double>(i % 150), 20 + static_cast<double>(i / 150 % 250), 0, 0);
       }), 1 << 12, 1 << 13, true},
  });
}

}  // namespace

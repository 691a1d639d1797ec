// The shared hostile strings across the text the renderer writes into a PDF: form-field
// names, values and tooltips, and link addresses. Read back by pikepdf as code points, each arrives
// unchanged or the call refuses it (answers 1); the file always passes qpdf --check.
#include <gtest/gtest.h>

#include <kel_test/HostileStrings.h>
#include <kel_test/RunCommand.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include "fonts/tests/FontPaths.h"
#include "pictor/Fonts.h"
#include "pictor/FormFieldInfo.h"
#include "pictor/GrObjectPtr.h"
#include "scribo/PdfRenderer.h"

namespace {

// One line per value of the first annotation's /T, /V and /TU (PDF text strings) and its
// action's /URI (UTF-8 bytes), "-" for an absent one.
std::string ReadBack(const std::string& file) {
  return kel_test::RunCommand(
             "/usr/bin/python3 -c \"import pikepdf,sys\n"
             "pdf = pikepdf.open(sys.argv[1])\n"
             "annot = pdf.pages[0].obj.Annots[0]\n"
             "def show(value):\n"
             "  if value is None: print('-'); return\n"
             "  print(''.join('%x ' % ord(c) for c in value))\n"
             "text = lambda key: str(annot[key]) if key in annot else None\n"
             "show(text('/T'))\n"
             "show(text('/V'))\n"
             "show(text('/TU'))\n"
             "show(bytes(annot.A.URI).decode('utf-8', 'replace') if '/A' in annot else None)\n\" " +
             file + " 2>&1")
      .output;
}

void StartPage(CPdfRenderer& r) {
  ASSERT_EQ(r.NewPage(), 0);
  r.put_Width(210);
  r.put_Height(297);
  r.put_FontPath(FontTest::Wide(FontTest::DEJAVU));
  r.put_FontSize(12);
}

// Only text a PDF string cannot hold whole may be refused: a zero character, or a long one.
bool MayBeRefused(const kel_test::HostileString& row) {
  return row.text.find(L'\0') != std::wstring::npos || row.text.size() > 65535;
}

// What a sound writer shows for the row: the text itself, the lone surrogate as U+FFFD.
std::string Expected(const kel_test::HostileString& row) {
  return kel_test::HexCodePoints(kel_test::WithSurrogatesReplaced(row.text));
}

// A page holding one field of the info (placed here), saved and checked by qpdf.
struct TSavedField {
  std::unique_ptr<ScriboTest::RendererFixture> fixture;
  long answer = -1;
  std::string file;
};

TSavedField SaveWithField(NSFonts::IApplicationFonts* fonts, CFormFieldInfo info) {
  TSavedField saved;
  saved.fixture.reset(new ScriboTest::RendererFixture(fonts));
  CPdfRenderer& r = saved.fixture->renderer;
  StartPage(r);
  info.x = 10;
  info.y = 10;
  info.w = 50;
  info.h = 8;
  info.baseline = 6;
  saved.answer = r.AddFormField(info);
  r.EndCommand(c_nPageType);
  saved.file = saved.fixture->SavedPath();
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + saved.file + " 2>&1").exitCode, 0);
  return saved;
}

TEST(HostileStrings, FieldNamesAndValuesArriveWholeOrAreRefused) {
  SKIP_WITHOUT_FONT(FontTest::DEJAVU);
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    CFormFieldInfo info;
    info.kind = 1;
    info.name = row.text;
    info.value = row.text;
    info.tooltip = row.text;
    const TSavedField saved = SaveWithField(fonts.get(), info);
    if (saved.answer != 0) {
      EXPECT_TRUE(MayBeRefused(row));
      continue;
    }
    EXPECT_EQ(ReadBack(saved.file),
              Expected(row) + "\n" + Expected(row) + "\n" + Expected(row) + "\n-\n");
  }
}

// The signer's name, reason and contact wait for the signature, which writes them as
// strings: text that would be cut there is refused when the field is made.
TEST(HostileStrings, SignatureFieldTextsThatWouldBeCutAreRefused) {
  SKIP_WITHOUT_FONT(FontTest::DEJAVU);
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    CFormFieldInfo info;
    info.kind = 5;
    info.signatureName = row.text;
    info.signatureReason = row.text;
    info.signatureContact = row.text;
    EXPECT_EQ(SaveWithField(fonts.get(), info).answer, MayBeRefused(row) ? 1 : 0);
  }
}

// The characters mutool finds on the first page, in hex as HexCodePoints writes them.
std::string DrawnText(const std::string& file) {
  return kel_test::RunCommand(
             "mutool draw -q -F stext -o - " + file +
             " 1 2>/dev/null | /usr/bin/python3 -c \"import sys, re, html\n"
             "chars = re.findall(r'<char [^>]* c=\\\"([^\\\"]*)\\\"', sys.stdin.read())\n"
             "print(''.join('%x ' % ord(c) for c in ''.join(html.unescape(c) for c in chars)))\n\"")
      .output;
}

// The first page's shown strings read through their fonts' ToUnicode CMaps by pikepdf, as
// HexCodePoints writes them; "?" for a code the CMap does not map.
std::string ToUnicodeText(const std::string& file) {
  return kel_test::RunCommand(
             "/usr/bin/python3 -c \"import pikepdf, re, sys\n"
             "pdf = pikepdf.open(sys.argv[1])\n"
             "page = pdf.pages[0]\n"
             "def cmap(font):\n"
             "  text = font.ToUnicode.read_bytes().decode('latin-1')\n"
             "  pairs = re.findall(r'<([0-9A-F]{4})> <([0-9A-F]*)>', text)\n"
             "  return {int(c, 16): bytes.fromhex(u).decode('utf-16-be') for c, u in pairs}\n"
             "font, out = {}, ''\n"
             "def show(data):\n"
             "  global out\n"
             "  for i in range(0, len(data) - 1, 2):\n"
             "    out += font.get(data[i] << 8 | data[i + 1], '?')\n"
             "for operands, op in pikepdf.parse_content_stream(page):\n"
             "  if str(op) == 'Tf': font = cmap(page.Resources.Font[str(operands[0])])\n"
             "  elif str(op) == 'Tj': show(bytes(operands[0]))\n"
             "  elif str(op) == 'TJ':\n"
             "    for item in operands[0]:\n"
             "      if isinstance(item, pikepdf.String): show(bytes(item))\n"
             "print(''.join('%x ' % ord(c) for c in out))\n\" " +
             file + " 2>&1")
      .output;
}

// mutool's text device writes a tab as a space and U+0000 as U+FFFD, whatever the file says.
std::wstring AsMutoolWrites(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\t') c = L' ';
    if (c == 0) c = 0xFFFD;
  }
  return text;
}

// A font the text is drawn in, with the characters of the rows it has no glyph for, and how
// many distinct such characters it can give codes of their own.
struct TDrawFont {
  const char* kind;
  std::string path;
  bool (*lacks)(wchar_t);
  size_t missingCodes;
};

bool DejaVuLacks(wchar_t c) {
  return c < 0x20 || c == 0x10348 || c == 0x4E2D;
}
// The seed has glyphs for CIDs 15364 and 15365 alone.
bool SeedLacks(wchar_t) {
  return true;
}

// A CFF font selects glyphs by CID: text it lacks takes codes that are no CID of the font.
const std::vector<TDrawFont>& DrawFonts() {
  static const std::vector<TDrawFont> fonts = {
      {"TrueType", FontTest::DEJAVU, DejaVuLacks, 65534},
      {"CID-keyed CFF, few glyphs", FontTest::Seed("noto-cff-one-glyph.otf"), SeedLacks, 65533},
  };
  return fonts;
}

// U+0000 is the text of the missing glyph's own code 0, so it needs no code of its own.
size_t DistinctLacking(const TDrawFont& font, const std::wstring& text) {
  std::set<wchar_t> lacking;
  for (wchar_t c : text)
    if (c != 0 && font.lacks(c)) lacking.insert(c);
  return lacking.size();
}

// Each character arrives as itself, also one the font has no glyph for (it draws the
// missing glyph under a code of its own); a text the font has no codes left for, or one
// holding a lone surrogate, is refused with a message.
TEST(HostileStrings, DrawnTextArrivesAsItsCharactersOrIsRefused) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  for (const TDrawFont& font : DrawFonts()) {
    SCOPED_TRACE(font.kind);
    if (!std::filesystem::exists(font.path)) {
      ADD_FAILURE() << "needs the font " << font.path;
      continue;
    }
    for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
      SCOPED_TRACE(row.name);
      std::unique_ptr<ScriboTest::RendererFixture> fixture(
          new ScriboTest::RendererFixture(fonts.get()));
      CPdfRenderer& r = fixture->renderer;
      StartPage(r);
      r.put_FontPath(FontTest::Wide(font.path));
      // mutool finds only what lies on the page: the long row fits in tiny type on a wide page,
      // also in the seed's glyphs of a full em.
      r.put_Width(1500);
      r.put_FontSize(0.05);
      testing::internal::CaptureStderr();
      const long answer = r.CommandDrawText(row.text, 5, 50, 0, 0);
      const std::string message = testing::internal::GetCapturedStderr();
      r.EndCommand(c_nPageType);
      const std::string file = fixture->SavedPath();
      EXPECT_EQ(kel_test::RunCommand("qpdf --check " + file + " 2>&1").exitCode, 0);
      if (kel_test::HoldsLoneSurrogate(row.text)) {
        EXPECT_NE(answer, 0);
        continue;
      }
      if (DistinctLacking(font, row.text) > font.missingCodes) {
        EXPECT_NE(answer, 0);
        EXPECT_NE(message.find("has no code left for"), std::string::npos) << message;
        continue;
      }
      ASSERT_EQ(answer, 0) << message;
      EXPECT_EQ(ToUnicodeText(file), kel_test::HexCodePoints(row.text) + "\n");
      EXPECT_EQ(DrawnText(file), kel_test::HexCodePoints(AsMutoolWrites(row.text)) + "\n");
    }
  }
}

TEST(HostileStrings, LinkAddressesArriveWholeOrAreRefused) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    // Addresses go through SASLprep by design, whose normalisation composes this row.
    if (std::string(row.name) == "combining sequence") continue;
    ScriboTest::RendererFixture fixture;
    CPdfRenderer& r = fixture.renderer;
    StartPage(r);
    const long answer = r.AddHyperlink(10, 10, 20, 5, row.text, L"");
    r.EndCommand(c_nPageType);
    const std::string file = fixture.SavedPath();
    EXPECT_EQ(kel_test::RunCommand("qpdf --check " + file + " 2>&1").exitCode, 0);
    if (answer != 0) {
      EXPECT_TRUE(MayBeRefused(row));
      continue;
    }
    EXPECT_EQ(ReadBack(file), "-\n-\n-\n" + Expected(row) + "\n");
  }
}

}  // namespace

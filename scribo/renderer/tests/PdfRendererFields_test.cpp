// Form fields through the renderer, read back by pikepdf and drawn by mutool.
#include <gtest/gtest.h>

#include <kel_test/CostGrowth.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <tessel/StringExt.h>

#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "RendererFixture.h"
#include "fonts/tests/FontPaths.h"
#include "pictor/FormFieldInfo.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "scribo/PdfRenderer.h"

namespace {

using FontTest::DEJAVU;
using FontTest::LIBERATION;
using FontTest::WQY;
using FontTest::Wide;

CFormFieldInfo Field(int kind, double y, const std::wstring& value) {
  CFormFieldInfo info;
  info.kind = kind;
  info.x = 10;
  info.y = y;
  info.w = 50;
  info.h = 8;
  info.baseline = 6;
  info.value = value;
  return info;
}

TEST(PdfRendererFields, KindsNamesAndValuesReadBack) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  std::unique_ptr<ScriboTest::RendererFixture> owned(new ScriboTest::RendererFixture(fonts.get()));
  ScriboTest::RendererFixture& fixture = *owned;
  CPdfRenderer& r = fixture.renderer;
  r.NewPage();
  r.put_Width(210);
  r.put_Height(297);
  r.put_FontPath(Wide(DEJAVU));
  r.put_FontSize(12);

  CFormFieldInfo text = Field(1, 10, L"Hello \"there\"");
  text.alignment = 0;
  text.hintText = L"Type here";
  text.formatKind = 4;
  text.formatPattern = L"^H\"";
  EXPECT_EQ(r.AddFormField(text), 0);
  CFormFieldInfo comb = Field(1, 20, L"12");
  comb.comb = true;
  comb.maxLength = 5;
  comb.alignment = 0;
  EXPECT_EQ(r.AddFormField(comb), 0);
  CFormFieldInfo choice = Field(2, 30, L"Green");
  choice.options = {L"Red", L"Green", L"Blue", L"Green"};
  choice.name = L"Colour";
  EXPECT_EQ(r.AddFormField(choice), 0);
  CFormFieldInfo box = Field(3, 40, L"");
  box.on = true;
  box.onSymbol = 'X';
  EXPECT_EQ(r.AddFormField(box), 0);
  for (int i = 0; i < 2; ++i) {
    CFormFieldInfo button = Field(3, 50 + 10 * i, L"");
    button.groupName = L"Size";
    button.on = i == 1;
    EXPECT_EQ(r.AddFormField(button), 0);
  }
  // An empty value answers 1, but the field keeps its widget and name.
  EXPECT_EQ(r.AddFormField(Field(1, 70, L"")), 1);
  EXPECT_EQ(r.AddFormField(Field(9, 80, L"x")), 1);

  const std::string path = fixture.SavedPath();
  const auto check = kel_test::RunCommand("qpdf --check " + path + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const auto tree = kel_test::RunCommand(std::string("/usr/bin/python3 ") + KEL_SOURCE_DIR +
                                         "/scribo/document/tests/fields_dump.py " + path +
                                         " tree 2>&1");
  ASSERT_EQ(tree.exitCode, 0) << tree.output;
  const std::string da = "0.000000 0.000000 0.000000 rg /F1 12.000000 Tf";
  EXPECT_EQ(tree.output,
            "F1|bytes|/Tx|0|Hello \"there\"|bytes|-|-|" + da + "|2|-|-|-|page1|stream\n"
            "F2|bytes|/Tx|29360128|12|bytes|-|-|" + da + "|2|5|-|-|page1|stream\n"
            "Colour|bytes|/Ch|131072|Green|bytes|[Red,Green,Blue,Green]|[3]|" + da +
                "|-|-|-|-|page1|stream\n"
            "F3|bytes|/Btn|0|/Yes|-|-|-|0.000000 0.000000 0.000000 rg /F1 0 Tf|-|-|/Yes|-|page1|"
            "<</Off,/Yes>>\n"
            "Size|bytes|/Btn|49152|-|-|-|-|-|-|-|-|-|-|-\n"
            "  (kid)|-|/Btn|49152|/Off|-|-|-|0.000000 0.000000 0.000000 rg /F1 0 Tf|-|-|/Off|-|"
            "page1|<</Choice1,/Off>>\n"
            "  (kid)|-|/Btn|49152|/Choice2|-|-|-|0.000000 0.000000 0.000000 rg /F1 0 Tf|-|-|"
            "/Choice2|-|page1|<</Choice2,/Off>>\n"
            "F4|bytes|/Tx|0|-|-|-|-|" + da + "|-|-|-|-|page1|stream\n");
  const auto scripts = kel_test::RunCommand(std::string("/usr/bin/python3 ") + KEL_SOURCE_DIR +
                                            "/scribo/document/tests/fields_dump.py " + path +
                                            " scripts 2>&1");
  ASSERT_EQ(scripts.exitCode, 0) << scripts.output;
  // Placeholder scripts and the filter's validate script on F1 only.
  EXPECT_NE(scripts.output.find("{\"F1\": {\"Bl\": "), std::string::npos) << scripts.output;
  EXPECT_NE(scripts.output.find("var r=new RegExp(\\\"^H\\\\\\\"\\\");"),
            std::string::npos)
      << scripts.output;
  const auto shown = kel_test::RunCommand("mutool draw -q -F txt -o - " + path + " 1 2>&1");
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  for (const char* value : {"Hello \"there\"", "Green", "X"})
    EXPECT_NE(shown.output.find(value), std::string::npos) << value << " in\n" << shown.output;
  owned.reset();
}

// An A4 page of a renderer over the installed fonts, DejaVu Sans at 12 points.
struct FieldsPage {
  FieldsPage() : fonts(NSFonts::NSApplicationFontsWorker::Create()),
                 fixture(new ScriboTest::RendererFixture(fonts.get())) {
    CPdfRenderer& r = fixture->renderer;
    r.NewPage();
    r.put_Width(210);
    r.put_Height(297);
    r.put_FontPath(Wide(DEJAVU));
    r.put_FontSize(12);
  }
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts;
  std::unique_ptr<ScriboTest::RendererFixture> fixture;
};

// Runs a pikepdf script over the file (sys.argv[1]) and answers what it prints.
std::string Pikepdf(const std::string& path, const std::string& script) {
  const auto result = kel_test::RunCommand("/usr/bin/python3 -c \"import pikepdf,sys\n"
                                           "pdf = pikepdf.open(sys.argv[1])\n" + script +
                                           "\" " + path + " 2>&1");
  return result.output;
}

// One name names one root field: a field of the same kind joins it, one of another kind
// (a radio group too) takes a free name, and a generated name skips names that are taken.
TEST(PdfRendererFields, OneNameNamesOneRootFieldWhateverTheKind) {
  SKIP_WITHOUT_FONT(DEJAVU);
  FieldsPage page;
  CPdfRenderer& r = page.fixture->renderer;
  // Text fields (kind 1) have a value; radio buttons (kind 3 with a group) and check boxes
  // (kind 3 without) do not.
  const struct {
    int kind;
    const wchar_t* name;
    const wchar_t* group;
  } fields[] = {{1, L"G", L""}, {3, L"", L"G"}, {3, L"", L"G"}, {3, L"", L"F1"},
                {1, L"", L""},  {1, L"G", L""}, {3, L"G", L""}};
  for (const auto& f : fields) {
    CFormFieldInfo info = Field(f.kind, 10, f.kind == 1 ? L"v" : L"");
    info.name = f.name;
    info.groupName = f.group;
    info.onSymbol = 'X';
    EXPECT_EQ(r.AddFormField(info), 0);
  }

  const std::string path = page.fixture->SavedPath();
  const auto check = kel_test::RunCommand("qpdf --check " + path + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(Pikepdf(path, "for f in pdf.Root.AcroForm.Fields:\n"
                          "  print(str(f.T), str(f.FT), len(f.get('/Kids', [])))\n"),
            "G /Tx 2\nG_1 /Btn 2\nF1 /Btn 1\nF2 /Tx 0\nG_2 /Btn 0\n");
}

// Names outside ASCII stay text strings wherever the writer makes the name: the parent two
// same-kind fields join, a free name for a field of another kind, a picture field's name.
// Raw UTF-8 bytes read back as other characters, and an edit then repeats the name.
TEST(PdfRendererFields, NamesOutsideAsciiStayTextStrings) {
  SKIP_WITHOUT_FONT(DEJAVU);
  FieldsPage page;
  CPdfRenderer& r = page.fixture->renderer;
  for (const auto& f : {std::pair<int, const wchar_t*>{1, L"\u00c9t\u00e9"}, {1, L"\u00c9t\u00e9"},
                        {3, L"\u00c9t\u00e9"}, {4, L"na\u00efve"}}) {
    CFormFieldInfo info = Field(f.first, 10, f.first == 1 ? L"v" : L"");
    info.name = f.second;
    EXPECT_EQ(r.AddFormField(info), 0);
  }
  const std::string path = page.fixture->SavedPath();
  EXPECT_EQ(Pikepdf(path, "for f in pdf.Root.AcroForm.Fields:\n"
                          "  print(ascii(str(f.T)), str(f.FT), len(f.get('/Kids', [])))\n"),
            "'\\xc9t\\xe9' /Tx 2\n'\\xc9t\\xe9_1' /Btn 0\n'na\\xefve_af_image' /Btn 0\n");
}

// A page lists at most 8191 annotations: a link or field it cannot list answers 1 and is
// not made, rather than written where no viewer reaches it.
TEST(PdfRendererFields, AFullPageRefusesLinksAndFields) {
  SKIP_WITHOUT_FONT(DEJAVU);
  FieldsPage page;
  CPdfRenderer& r = page.fixture->renderer;
  for (int i = 0; i < 8191; ++i)
    ASSERT_EQ(r.AddHyperlink(1, 1, 1, 1, L"https://example.org/", L""), 0) << i;
  EXPECT_EQ(r.AddHyperlink(1, 1, 1, 1, L"https://example.org/", L""), 1);
  EXPECT_EQ(r.AddLink(1, 1, 1, 1, 0, 0, 0), 1);
  EXPECT_EQ(r.AddFormField(Field(1, 10, L"x")), 1);
  const std::string path = page.fixture->SavedPath();
  EXPECT_EQ(Pikepdf(path, "annots = [o for o in pdf.objects if isinstance(o, pikepdf.Dictionary)"
                          " and o.get('/Type') == '/Annot']\n"
                          "print(len(pdf.pages[0].Annots), len(annots))\n"),
            "8191 8191\n");
}

// A comb field draws its cell dividers only where cells can be told apart: a huge MaxLen
// gives a small appearance, also when the width is no number, an ordinary one its dividers.
TEST(PdfRendererFields, CombDividersStayWithinWhatCanBeSeen) {
  SKIP_WITHOUT_FONT(DEJAVU);
  FieldsPage page;
  CPdfRenderer& r = page.fixture->renderer;
  const struct {
    const wchar_t* name;
    int maxLength;
    double y, width;
  } combs[] = {{L"Comb5", 5, 10, 50}, {L"Comb3000000", 3000000, 30, 50},
               {L"CombNaN", 3000000, 50, std::numeric_limits<double>::quiet_NaN()}};
  for (const auto& c : combs) {
    const int maxLength = c.maxLength;
    CFormFieldInfo comb = Field(1, c.y, L"12");
    comb.w = c.width;
    comb.name = c.name;
    comb.comb = true;
    comb.maxLength = maxLength;
    comb.hasBorder = true;
    comb.borderWidth = 0.5;
    EXPECT_EQ(r.AddFormField(comb), 0);
  }
  const std::string path = page.fixture->SavedPath();
  const auto check = kel_test::RunCommand("qpdf --check " + path + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const std::string dividers = Pikepdf(
      path, "for f in pdf.Root.AcroForm.Fields:\n"
            "  data = f.AP.N.read_bytes().decode('latin-1')\n"
            "  print(str(f.T), int(f.MaxLen), data.count(' l\\\\nS'), len(data) < 4000)\n");
  EXPECT_EQ(dividers,
            "Comb5 5 4 True\nComb3000000 3000000 0 True\nCombNaN 3000000 0 True\n");
}

// Multi-line text breaks into lines by words, automatic size picks the size that fills the
// field, and characters the current font lacks come from an installed font that has them.
TEST(PdfRendererFields, MultilineAutoSizeAndFallbackFonts) {
  SKIP_WITHOUT_FONT(DEJAVU);
  SKIP_WITHOUT_FONT(WQY);
  FieldsPage page;
  CPdfRenderer& r = page.fixture->renderer;
  // 40 mm hold about 18 characters of DejaVu Sans at 12 points.
  CFormFieldInfo lines = Field(1, 10, L"alpha beta gamma delta epsilon zeta");
  lines.name = L"Lines";
  lines.w = 40;
  lines.h = 30;
  lines.multiline = true;
  lines.alignment = 2;
  EXPECT_EQ(r.AddFormField(lines), 0);
  CFormFieldInfo fitted = Field(1, 50, L"small");
  fitted.name = L"Fitted";
  fitted.h = 6;
  fitted.multiline = true;
  fitted.autoSize = true;
  EXPECT_EQ(r.AddFormField(fitted), 0);
  CFormFieldInfo mixed = Field(1, 70, L"Tee \u4E2D\u6587 ok");
  mixed.name = L"Mixed";
  EXPECT_EQ(r.AddFormField(mixed), 0);
  const std::string path = page.fixture->SavedPath();
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + path).exitCode, 0);

  // mutool's text of the page: the multi-line value on three lines, words kept whole
  // ("alpha beta gamma" is 9,473/1000 em of DejaVu Sans: 113.7 points, over the 113.4 of
  // 40 mm).
  std::string shown = kel_test::RunCommand("mutool draw -q -F txt -o - " + path + " 1").output;
  for (size_t blank = shown.find("\n\n"); blank != std::string::npos; blank = shown.find("\n\n"))
    shown.erase(blank, 1);
  EXPECT_NE(shown.find("alpha beta\ngamma delta\nepsilon zeta\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Tee \u4E2D\u6587 ok"), std::string::npos) << shown;

  // pikepdf: the flags, DA sizes, the appearance's chosen size and the fonts it selects.
  const std::string read = Pikepdf(path,
      "for f in pdf.Root.AcroForm.Fields:\n"
      "    ap = f.AP.N.read_bytes().decode('latin-1')\n"
      "    sizes = [t.split()[-2] for t in ap.split('\\n') if t.endswith(' Tf')]\n"
      "    names = [t.split()[0][1:] for t in ap.split('\\n') if t.endswith(' Tf')]\n"
      "    bases = [str(f.AP.N.Resources.Font[chr(47) + n].BaseFont).split('+')[-1] for n in names]\n"
      "    print(f.T, int(f.Ff) & 4096, str(f.DA).split()[-2], sizes[0], ','.join(bases))\n");
  EXPECT_NE(read.find("Lines 4096 12.000000 12 DejaVu Sans\n"), std::string::npos) << read;
  // 6 mm (17.008 points) less 6 leaves 11.008: DejaVu Sans's box is 1,695/1000 em high with
  // 463 below the baseline, so one line fits while 2,158 s / 1000 < 11.008, s < 5.101; DA
  // asks for automatic size.
  EXPECT_NE(read.find("Fitted 4096 0.000000 5.063 DejaVu Sans\n"), std::string::npos) << read;
  EXPECT_NE(read.find("Mixed 0 12.000000 12 DejaVu Sans,WenQuanYi Zen Hei,DejaVu Sans\n"),
            std::string::npos)
      << read;
}

// Picture buttons and signature fields: pikepdf reads their kinds, names, icon fit and
// picture forms; mutool draws the picture fitted into the button and the empty boxes blue.
TEST(PdfRendererFields, PictureButtonsAndSignatureFields) {
  SKIP_WITHOUT_FONT(DEJAVU);
  kel_test::TempFolder folder("scribo-picture-fields");
  // 200 x 100 pixels (150 x 75 points at 96 per inch): red above, blue below.
  const std::string png = (folder / "halves.png").string();
  ASSERT_EQ(kel_test::RunCommand("convert -size 200x50 xc:'#ff0000' -size 200x50 xc:'#0000ff' "
                                 "-append " + png).exitCode, 0);
  FieldsPage page;
  CPdfRenderer& r = page.fixture->renderer;
  const double mm = 25.4 / 72;
  // 300 x 300 points, scaled only when smaller than the field: drawn 300 x 150, centred.
  CFormFieldInfo photo = Field(4, 10, L"");
  photo.name = L"Photo";
  photo.x = 100 * mm, photo.y = 50 * mm, photo.w = 300 * mm, photo.h = 300 * mm;
  photo.scaleMode = 2;
  photo.picturePath = NSStringExt::Utf8ToWide(png);
  EXPECT_EQ(r.AddFormField(photo), 0);
  CFormFieldInfo blank = Field(4, 10, L"");
  blank.name = L"Blank";
  blank.x = 20 * mm, blank.y = 400 * mm, blank.w = 100 * mm, blank.h = 100 * mm;
  EXPECT_EQ(r.AddFormField(blank), 0);
  CFormFieldInfo signature = Field(5, 10, L"");
  signature.name = L"Signature";
  signature.x = 200 * mm, signature.y = 400 * mm, signature.w = 100 * mm, signature.h = 100 * mm;
  signature.picturePath = NSStringExt::Utf8ToWide(png);
  EXPECT_EQ(r.AddFormField(signature), 0);
  const std::string path = page.fixture->SavedPath();
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + path).exitCode, 0);

  const std::string read = Pikepdf(path,
      "for f in pdf.Root.AcroForm.Fields:\n"
      "    fit = f.get('/MK', {}).get('/IF')\n"
      "    fit = '%s %s %s %g,%g' % (fit.SW, fit.S, bool(fit.FB), fit.A[0], fit.A[1]) if fit else '-'\n"
      "    ap = f.AP.N.read_bytes().decode().split(chr(10))\n"
      "    frm = 'FRM' if '/FRM' in f.AP.N.Resources.get('/XObject', {}) else '-'\n"
      "    print(f.T, f.FT, int(f.Ff), f.get('/V', '-'), fit, frm, ap[-3] if frm != '-' else ap[1])\n");
  EXPECT_NE(read.find("Photo_af_image /Btn 65536 - /S /P True 0.5,0.5 FRM 2 0 0 2 0 75 cm\n"),
            std::string::npos)
      << read;
  EXPECT_NE(read.find("Blank_af_image /Btn 65536 - /A /P True 0.5,0.5 - 0.909 0.941 0.992 rg\n"),
            std::string::npos)
      << read;
  // The signature field waits for a signature: no V; its picture fits proportionally.
  EXPECT_NE(read.find("Signature /Sig 0 - - FRM 0.66667 0 0 0.66667 0 25 cm\n"),
            std::string::npos)
      << read;

  // Pixels at 72 dpi (a pixel a point): the picture's halves inside the button, the empty
  // button light blue, nothing above the drawn picture. mutool draws buttons from their
  // appearance; for a signature field waiting to be signed it draws its own "SIGN" mark, so
  // ghostscript judges the page (and must report no drawing error).
  const std::string drawn = (folder / "page.png").string(), gs = (folder / "gs.png").string();
  ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + drawn + " " + path + " 1").exitCode, 0);
  const auto ghost = kel_test::RunCommand("gs -q -dNOPAUSE -dBATCH -sDEVICE=png16m -r72 -o " + gs +
                                          " " + path + " 2>&1");
  EXPECT_EQ(ghost.exitCode, 0);
  EXPECT_EQ(ghost.output, "");
  auto pixel = [&](int x, int y, const std::string& png) {
    return kel_test::RunCommand("convert " + png + " -format '%[hex:p{" + std::to_string(x) +
                                "," + std::to_string(y) + "}]' info:").output;
  };
  auto near = [](const std::string& hex, int r, int g, int b) {
    if (hex.size() < 6) return false;
    const int got[3] = {std::stoi(hex.substr(0, 2), nullptr, 16), std::stoi(hex.substr(2, 2), nullptr, 16),
                        std::stoi(hex.substr(4, 2), nullptr, 16)};
    const int want[3] = {r, g, b};
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 3) return false;
    return true;
  };
  for (const std::string& png : {drawn, gs}) {
    SCOPED_TRACE(png);
    EXPECT_TRUE(near(pixel(250, 160, png), 255, 0, 0)) << pixel(250, 160, png);   // upper half: red
    EXPECT_TRUE(near(pixel(250, 240, png), 0, 0, 255)) << pixel(250, 240, png);   // lower half: blue
    EXPECT_TRUE(near(pixel(250, 80, png), 255, 255, 255)) << pixel(250, 80, png);  // above it
    EXPECT_TRUE(near(pixel(70, 450, png), 232, 240, 253)) << pixel(70, 450, png);  // empty button
  }
  // The signature's picture: 100 x 50 points centred in its 100 x 100 box.
  EXPECT_TRUE(near(pixel(250, 440, gs), 255, 0, 0)) << pixel(250, 440, gs);
  EXPECT_TRUE(near(pixel(250, 460, gs), 0, 0, 255)) << pixel(250, 460, gs);
  EXPECT_TRUE(near(pixel(250, 415, gs), 255, 255, 255)) << pixel(250, 415, gs);
}

// Check marks in the fonts named for them: the current font (Liberation Serif) has none of
// these marks, so each on state draws its mark in DejaVu Sans, the font named for it; a name
// no installed font answers to leaves the mark in the current font. An off symbol of 0 draws
// nothing. pikepdf reads AS, MK CA (the mark's ZapfDingbats code) and the state names; mutool
// draws a mark in every on box and nothing in the off ones.
TEST(PdfRendererFields, CheckMarksInTheirOwnFonts) {
  SKIP_WITHOUT_FONT(DEJAVU);
  SKIP_WITHOUT_FONT(LIBERATION);
  FieldsPage page;
  CPdfRenderer& r = page.fixture->renderer;
  r.put_FontPath(Wide(LIBERATION));
  const struct {
    const char* style;
    uint32_t symbol;
    const wchar_t* font;
    const char* caption;
  } marks[] = {
      {"check", 0x2713, L"DejaVu Sans", "3"},   {"cross", 0x2717, L"DejaVu Sans", "7"},
      {"circle", 0x25CF, L"No Such Font", "l"}, {"diamond", 0x25C6, L"DejaVu Sans", "u"},
      {"square", 0x25A0, L"DejaVu Sans", "n"},  {"star", 0x2605, L"DejaVu Sans", "H"},
  };
  const size_t count = sizeof marks / sizeof marks[0];
  for (size_t i = 0; i < count; ++i) {
    for (bool on : {true, false}) {
      CFormFieldInfo box = Field(3, on ? 20 : 40, L"");
      box.x = 10 + 15 * static_cast<double>(i), box.w = 10, box.h = 10, box.baseline = 7;
      box.name = NSStringExt::Utf8ToWide(std::string(marks[i].style) + (on ? "On" : "Off"));
      box.on = on;
      box.onSymbol = marks[i].symbol;
      box.offSymbol = 0;
      box.onFont = marks[i].font;
      box.offFont = marks[i].font;
      EXPECT_EQ(r.AddFormField(box), 0);
    }
  }
  const std::string path = page.fixture->SavedPath();
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + path).exitCode, 0);

  const std::string read = Pikepdf(path,
      "for f in pdf.Root.AcroForm.Fields:\n"
      "    on = f.AP.N['/Yes']\n"
      "    content = on.read_bytes()\n"
      "    used = [str(k) for k in on.Resources.Font.keys() if (str(k) + ' ').encode() in content]\n"
      "    font = str(on.Resources.Font[used[0]].BaseFont).split('+')[-1] if used else '-'\n"
      "    print(f.T, f.AS, str(f.MK.CA), sorted(str(k) for k in f.AP.N.keys()), font,\n"
      "          len(f.AP.N['/Off'].read_bytes().split(b'Tj')) - 1)\n");
  for (size_t i = 0; i < count; ++i) {
    const std::string font = i == 2 ? "Liberation Serif" : "DejaVu Sans";
    for (bool on : {true, false}) {
      const std::string line = std::string(marks[i].style) + (on ? "On /Yes " : "Off /Off ") +
                               marks[i].caption + " ['/Off', '/Yes'] " + font + " 0\n";
      EXPECT_NE(read.find(line), std::string::npos) << line << " in\n" << read;
    }
  }

  // Pixels at 72 dpi: each box is 28 points square from (x, y) mm.
  kel_test::TempFolder folder("scribo-check-marks");
  const std::string drawn = (folder / "page.png").string();
  ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + drawn + " " + path + " 1").exitCode, 0);
  const double k = 72 / 25.4;
  auto mean = [&](double xMm, double yMm) {
    const auto out = kel_test::RunCommand(
        "convert " + drawn + " -colorspace Gray -crop 28x28+" + std::to_string(int(xMm * k)) + "+" +
        std::to_string(int(yMm * k)) + " +repage -format '%[fx:mean]' info:");
    return std::stod(out.output.empty() ? "-1" : out.output);
  };
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(marks[i].style);
    const double x = 10 + 15 * static_cast<double>(i);
    EXPECT_LT(mean(x, 20), 0.99);   // a mark
    EXPECT_GE(mean(x, 40), 0.999);  // nothing
  }
}

// Fields are outside input: many fields of one name (with a hint, of two kinds, as combo
// boxes with a choice made), many unnamed fields, many buttons of one group, a long value
// and many choices are added and the file written in linear time and memory. The counts
// start where the fields outweigh the fonts the file embeds, and stay below the bound on a
// list's entries.
kel_test::CostPreparation FieldsAdded(std::function<void(CPdfRenderer&, size_t)> add) {
  return [add = std::move(add)](size_t n) {
    auto page = std::make_shared<FieldsPage>();
    return [page, add, n] {
      add(page->fixture->renderer, n);
      page->fixture->SavedPath();
    };
  };
}

CFormFieldInfo Named(CFormFieldInfo info, const std::wstring& name) {
  info.name = name;
  return info;
}

TEST(PdfRendererFields, FieldsCostLinearTimeAndMemory) {
  kel_test::ExpectLinearGrowth({
      {"fields of one name with a hint", FieldsAdded([](CPdfRenderer& r, size_t n) {
         CFormFieldInfo text = Named(Field(1, 10, L"v"), L"same");
         text.hintText = L"Type here";
         for (size_t i = 0; i < n; ++i) r.AddFormField(text);
       }), 1 << 9, 1 << 12, true},
      {"one name over fields of two kinds", FieldsAdded([](CPdfRenderer& r, size_t n) {
         for (size_t i = 0; i < n; ++i) r.AddFormField(Named(Field(i % 2 ? 1 : 3, 10, L"v"), L"same"));
       }), 1 << 11, 1 << 12, true},
      {"combo boxes of one name", FieldsAdded([](CPdfRenderer& r, size_t n) {
         CFormFieldInfo combo = Named(Field(2, 10, L"b"), L"same");
         combo.options = {L"a", L"b"};
         for (size_t i = 0; i < n; ++i) r.AddFormField(combo);
       }), 1 << 11, 1 << 12, true},
      {"unnamed fields", FieldsAdded([](CPdfRenderer& r, size_t n) {
         for (size_t i = 0; i < n; ++i) r.AddFormField(Field(1, 10, L"v"));
       }), 1 << 11, 1 << 12, true},
      {"buttons of one group", FieldsAdded([](CPdfRenderer& r, size_t n) {
         CFormFieldInfo button = Field(3, 10, L"");
         button.groupName = L"group";
         for (size_t i = 0; i < n; ++i) r.AddFormField(button);
       }), 1 << 11, 1 << 12, true},
      {"long value", FieldsAdded([](CPdfRenderer& r, size_t n) {
         r.AddFormField(Field(1, 10, kel_test::Repeated(std::wstring(L"ab "), n)));
       }), 1 << 16, 1 << 20, true},
      {"long multiline value", FieldsAdded([](CPdfRenderer& r, size_t n) {
         CFormFieldInfo text = Field(1, 10, kel_test::Repeated(std::wstring(L"ab "), n));
         text.multiline = true;
         text.h = 100;
         r.AddFormField(text);
       }), 1 << 16, 1 << 20, true},
      {"many choices", FieldsAdded([](CPdfRenderer& r, size_t n) {
         CFormFieldInfo combo = Field(2, 10, L"c0");
         for (size_t i = 0; i < n; ++i) combo.options.push_back(L"c" + std::to_wstring(i));
         r.AddFormField(combo);
       }), 1 << 16, 1 << 20, true},
  });
}

}  // namespace

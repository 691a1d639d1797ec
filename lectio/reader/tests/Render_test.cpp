// Pages drawn to pixels through the reader and the raster renderer, judged against
// `mutool draw` of the same file.
#include <lectio/Lectio.h>

#include <gtest/gtest.h>

#include <kel_test/CostGrowth.h>
#include <kel_test/FinishesWithin.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>

#include <pictor/BgraFrame.h>
#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/NullRenderer.h>
#include <pictor/PictorRenderer.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/GfxInterpreter.h"
#include "core/ErrorReport.h"
#include "core/GlobalSettings.h"
#include "document/tests/DocumentTestSupport.h"
#include "reader/RendererOutputDev.h"
#include "reader/StandardFontFiles.h"
#include "reader/tests/ReaderFixtures.h"

namespace {

namespace fs = std::filesystem;
using Lectio::CLectio;
using readertest::readFile;
using readertest::writeFile;

constexpr int kSide = 200;  // the test pages are 200 x 200 points

using readertest::cffTable;
using readertest::streamObject;

std::string page(const std::string& content, const std::string& resources,
                 const std::vector<std::string>& extra = {}) {
  return readertest::squarePage(content, resources, extra);
}

struct Fonts {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> p{
      NSFonts::NSApplicationFontsWorker::Create()};
};

// Our picture of page 1 as a PNG at `path`.
bool drawOurs(const fs::path& pdf, const fs::path& png) {
  Fonts fonts;
  CLectio reader(fonts.p.get());
  if (!reader.LoadFromFile(pdf.wstring())) return false;
  reader.ConvertToRaster(0, png.wstring(), 4, kSide, kSide);
  return fs::exists(png);
}

// Pixels that differ by more than 10 % after both pictures are shrunk four times (so
// anti-aliasing differences of one pixel wash out), in percent of the shrunk picture. The
// judge is mutool, or ghostscript where mutool leaves a feature out.
// `judgePdf`, when given, is the page the judge draws in place of ours.
double differsFromJudge(const fs::path& folder, const std::string& pdf, bool byGhostscript,
                        const std::string& judgePdf = "") {
  const fs::path ourFile = folder / "page.pdf", ours = folder / "ours.png",
                 theirs = folder / "mutool.png", file = folder / "judged.pdf";
  fs::remove(ours);
  writeFile(ourFile, pdf);
  writeFile(file, judgePdf.empty() ? pdf : judgePdf);
  if (!drawOurs(ourFile, ours)) return 100;
  if (byGhostscript)
    readertest::run("gs -q -dSAFER -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sDEVICE=png16m "
                    "-r72 -o " + theirs.string() + " " + file.string() + " 2>/dev/null");
  else
    readertest::run("mutool draw -q -r 72 -A 8 -o " + theirs.string() + " " + file.string() +
                    " 1 2>/dev/null");
  const std::string shrink = " -background white -alpha remove -filter box -resize 25% ";
  readertest::run("convert " + ours.string() + shrink + (folder / "a.png").string());
  readertest::run("convert " + theirs.string() + shrink + (folder / "b.png").string());
  const kel_test::CommandResult compared = kel_test::RunCommand(
      "compare -metric AE -fuzz 10% " + (folder / "a.png").string() + " " +
      (folder / "b.png").string() + " null: 2>&1");
  if (const char* keep = std::getenv("KEEP_RENDER")) {
    static int n = 0;
    ++n;
    fs::copy_file(ourFile, fs::path(keep) / (std::to_string(n) + ".pdf"), fs::copy_options::overwrite_existing);
    fs::copy_file(ours, fs::path(keep) / (std::to_string(n) + ".ours.png"), fs::copy_options::overwrite_existing);
    fs::copy_file(theirs, fs::path(keep) / (std::to_string(n) + ".mutool.png"), fs::copy_options::overwrite_existing);
  }
  return std::atof(compared.output.c_str()) * 100 / double((kSide / 4) * (kSide / 4));
}

// Dark pixels of our picture of the page, counted straight from the frame.
int darkPixels(const std::string& pdf) {
  Fonts fonts;
  CLectio reader(fonts.p.get());
  std::string bytes = pdf;
  if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                             unsigned(bytes.size())))
    return -1;
  std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, kSide, kSide));
  if (!pixels) return -1;
  int dark = 0;
  for (int i = 0; i < kSide * kSide; ++i) dark += pixels[size_t(i) * 4 + 1] < 128;
  return dark;
}

// Our picture of the page (kSide x kSide pixels, four bytes each); empty when none.
std::vector<uint8_t> ourPixels(const std::string& pdf) {
  Fonts fonts;
  CLectio reader(fonts.p.get());
  std::string bytes = pdf;
  if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                             unsigned(bytes.size())))
    return {};
  std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, kSide, kSide));
  if (!pixels) return {};
  return std::vector<uint8_t>(pixels.get(), pixels.get() + size_t(kSide) * kSide * 4);
}

std::string installed(const char* family) { return readertest::installedFontFile(family); }

// Liberation Serif with its character map replaced by one symbol subtable (platform 3,
// encoding 0) at 0xF000 + code, as symbol TrueType fonts carry it; made by fontTools.
std::string symbolTrueType() {
  static const std::string bytes = [] {
    kel_test::TempFolder dir;
    const fs::path out = dir.Path() / "symbol.ttf";
    kel_test::RunCommand(
        "/usr/bin/python3 -c 'import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.ttLib.tables._c_m_a_p import cmap_format_4\n"
        "f = TTFont(sys.argv[1]); best = f.getBestCmap(); t = cmap_format_4(4)\n"
        "t.platformID, t.platEncID, t.language = 3, 0, 0\n"
        "t.cmap = {0xF000 + c: best[c] for c in range(32, 127) if c in best}\n"
        "f[\"cmap\"].tables = [t]; f.save(sys.argv[2])' '" +
        installed("Liberation Serif") + "' " + out.string() + " 2>&1");
    return readFile(out);
  }();
  return bytes;
}

const char kText[] = "BT /F1 28 Tf 10 150 Td (Hamburg) Tj 0 -40 Td (fjord WAVE) Tj ET";

struct Case {
  const char* name;
  std::string pdf;
  bool byGhostscript = false;
};

std::vector<Case> cases() {
  const std::string ttf = readFile(installed("Liberation Serif"));
  const std::string otf = readFile(installed("Nimbus Sans"));
  const std::string t1 = readFile("/usr/share/fonts/type1/urw-base35/NimbusRoman-Bold.t1");
  const std::string cff = cffTable(otf);
  const std::string fontWith = "/F1 5 0 R";
  auto simpleFont = [](const std::string& subtype, const std::string& base) {
    return "<< /Type /Font /Subtype /" + subtype + " /BaseFont /" + base +
           " /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 /FontDescriptor 6 0 R >>";
  };
  // Without Widths the advances are the standard metrics the flags choose (serif: Times,
  // bold too: Times-Bold), which the fonts embedded here share.
  auto descriptor = [](const std::string& key, int flags = 32) {
    return "<< /Type /FontDescriptor /FontName /Embedded /Flags " + std::to_string(flags) + " /FontBBox [-200 -300 1200 "
           "1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /" +
           key + " 7 0 R >>";
  };
  std::vector<Case> out = {
      {"paths, fill rules, dashes, caps and clips",
       page("1 0 0 RG 0 0 1 rg 20 20 m 180 20 l 100 180 l h 60 60 m 140 60 l 100 140 l h f* "
            "0 1 0 rg 20 120 60 60 re 30 130 40 40 re f "
            "q 150 100 m 190 100 l 190 190 l h W n 0 0 0 rg 100 100 100 100 re f Q "
            "6 w 1 J [10 8] 0 d 0 0 0 RG 20 10 m 180 10 l S",
            "")},
      {"standard fonts not embedded",
       page("BT /F1 24 Tf 10 160 Td (Helvetica) Tj /F2 24 Tf 0 -40 Td (Times Bold) Tj "
            "/F3 24 Tf 0 -40 Td (Courier) Tj /F4 24 Tf 0 -40 Td (abc) Tj ET",
            "/Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R /F4 8 0 R >>",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"})},
      {"embedded TrueType",
       page(kText, "/Font << " + fontWith + " >>",
            {simpleFont("TrueType", "LiberationSerif"), descriptor("FontFile2", 34),
             streamObject("", ttf)})},
      {"embedded OpenType CFF",
       page(kText, "/Font << " + fontWith + " >>",
            {simpleFont("Type1", "NimbusSans-Regular"), descriptor("FontFile3"),
             streamObject("/Subtype /OpenType", otf)})},
      {"embedded bare CFF",
       page(kText, "/Font << " + fontWith + " >>",
            {simpleFont("Type1", "NimbusSans-Regular"), descriptor("FontFile3"),
             streamObject("/Subtype /Type1C", cff)})},
      {"embedded Type 1",
       page(kText, "/Font << " + fontWith + " >>",
            {simpleFont("Type1", "NimbusRoman-Bold"), descriptor("FontFile", 34 | 1 << 18),
             streamObject("/Length1 " + std::to_string(t1.size()) + " /Length2 0 /Length3 0", t1)})},
      {"Type 3 glyph procedures",
       page("BT /F1 40 Tf 20 80 Td (abab) Tj ET", "/Font << /F1 5 0 R >>",
            {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 "
             "0.001 0 0] /CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Differences [97 /a "
             "/b] >> /FirstChar 97 /LastChar 98 /Widths [1000 1000] /Resources << >> >>",
             streamObject("", "1000 0 0 0 1000 1000 d1 100 0 800 1000 re f"),
             streamObject("", "1000 0 d0 500 500 m 900 500 l 500 900 l f")})},
      {"images, masks and soft masks",
       page("q 80 0 0 80 10 110 cm /I1 Do Q q 1 0 0 rg 80 0 0 80 110 110 cm /M1 Do Q "
            "q 80 0 0 80 10 10 cm /I2 Do Q",
            "/XObject << /I1 5 0 R /M1 6 0 R /I2 7 0 R >>",
            {streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace "
                          "/DeviceRGB /BitsPerComponent 8",
                          std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00", 12)),
             streamObject("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true",
                          std::string("\x0f\x0f\x0f\x0f\xf0\xf0\xf0\xf0", 8)),
             streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                          "/DeviceGray /BitsPerComponent 8 /SMask 8 0 R",
                          std::string("\x00\x80", 2)),
             streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                          "/DeviceGray /BitsPerComponent 8",
                          std::string("\xff\x40", 2))})},
      {"axial, radial and function shadings",
       page("q 10 110 80 80 re W n /Sh1 sh Q q 110 110 80 80 re W n /Sh2 sh Q "
            "q 10 10 80 80 re W n /Sh3 sh Q",
            "/Shading << /Sh1 5 0 R /Sh2 6 0 R /Sh3 7 0 R >>",
            {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 90 0] /Function << "
             "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true "
             "true] >>",
             "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [150 150 0 150 150 40] "
             "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> "
             "/Extend [false true] >>",
             "<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 1 0 1] /Matrix [80 0 0 80 "
             "10 10] /Function 8 0 R >>",
             streamObject("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] "
                          "/BitsPerSample 8",
                          std::string("\x00\xff\x80\x20", 4))})},
      {"triangle and patch meshes",
       page("/Sh1 sh /Sh2 sh", "/Shading << /Sh1 5 0 R /Sh2 6 0 R >>",
            {streamObject("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                          "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]",
                          std::string("\x00\x0a\x0a\xff\x00\x00\x00\x5a\x0a\x00\xff\x00\x00\x32\x5a\x00\x00\xff", 18)),
             streamObject("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                          "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1 0 1 0 1]",
                          std::string("\x00"
                                      "\x6e\x6e" "\x6e\x8c" "\x6e\xaa" "\x6e\xbe"
                                      "\x8c\xbe" "\xaa\xbe" "\xbe\xbe" "\xbe\xaa"
                                      "\xbe\x8c" "\xbe\x6e" "\xaa\x6e" "\x8c\x6e"
                                      "\xff\x00\x00" "\x00\xff\x00" "\x00\x00\xff" "\xff\xff\x00",
                                      37))})},
      // A TrueType program declared as Type 1 is drawn through its character map.
      {"embedded TrueType declared as Type 1",
       page(kText, "/Font << " + fontWith + " >>",
            {simpleFont("Type1", "LiberationSerif"), descriptor("FontFile2", 34),
             streamObject("", ttf)})},
      // A symbolic TrueType font without encoding: codes reach glyphs through the (3,0)
      // subtable at 0xF000 + code.
      {"symbolic TrueType through its (3,0) character map",
       page(kText, "/Font << " + fontWith + " >>",
            {"<< /Type /Font /Subtype /TrueType /BaseFont /SymbolSerif /FirstChar 32 "
             "/LastChar 126 /FontDescriptor 6 0 R >>",
             descriptor("FontFile2", 6), streamObject("", symbolTrueType())})},
      // Soft masks: a luminosity mask from a gradient (over a path and over text) and an
      // alpha mask whose group draws at two opacities.
      {"luminosity and alpha soft masks",
       page("q /GS1 gs 1 0 0 rg 10 110 80 80 re f BT /F1 24 Tf 0 0 0 rg 12 140 Td (Mask) Tj ET Q "
            "q /GS3 gs 0 0.6 0 rg 10 10 180 80 re f Q",
            "/ExtGState << /GS1 << /SMask << /S /Luminosity /G 5 0 R >> >> "
            "/GS3 << /SMask << /S /Alpha /G 6 0 R >> >> >> /Font << /F1 7 0 R >>",
            {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                          "/Transparency /CS /DeviceGray >> /Resources << /Shading << /Sh1 << "
                          "/ShadingType 2 /ColorSpace /DeviceGray /Coords [10 0 90 0] /Function "
                          "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>",
                          "q 10 110 80 80 re W n /Sh1 sh Q"),
             streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                          "/Transparency >> /Resources << /ExtGState << /A << /ca 0.3 >> >> >>",
                          "q /A gs 0 g 10 10 90 80 re f Q 0 g 100 10 90 80 re f"),
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})},
      // Masks whose groups cover part of the page: a luminosity gradient and an alpha square,
      // each with a bounding box of its own, over shapes that reach beyond them; nothing
      // shows outside the boxes.
      {"soft masks smaller than the page",
       page("q /L gs 1 0 0 rg 0 100 200 100 re f Q q /A gs 0 0 1 rg 0 0 200 100 re f Q",
            "/ExtGState << /L << /SMask << /S /Luminosity /G 5 0 R >> >> "
            "/A << /SMask << /S /Alpha /G 6 0 R >> >> >>",
            {streamObject("/Type /XObject /Subtype /Form /BBox [30 120 150 180] /Group << /S "
                          "/Transparency /CS /DeviceGray >> /Resources << /Shading << /Sh1 << "
                          "/ShadingType 2 /ColorSpace /DeviceGray /Coords [30 0 150 0] /Function "
                          "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> >> >>",
                          "/Sh1 sh"),
             streamObject("/Type /XObject /Subtype /Form /BBox [50 20 120 90] /Group << /S "
                          "/Transparency >> /Resources << /ExtGState << /H << /ca 0.5 >> >> >>",
                          "0 g 90 60 20 20 re f /H gs 1 g 60 30 30 30 re f")})},
      // A luminosity mask over a white backdrop (BC), turned around by its transfer function
      // (TR): only the square the group draws black lets the blue through, the lower square
      // stays hidden. (Ghostscript's mask of a mid gray differs from mutool's: the judged
      // values here are black and white.) mutool 1.21
      // ignores transfer functions ("ignoring transfer function"): ghostscript judges.
      {"soft mask with backdrop and transfer function",
       page("q /GS2 gs 0 0 1 rg 110 110 80 80 re f 10 10 80 80 re f Q",
            "/ExtGState << /GS2 << /SMask << /S /Luminosity /G 5 0 R /BC [1] /TR 6 0 R >> >> >>",
            {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                          "/Transparency /CS /DeviceGray >>",
                          "0 g 130 130 40 40 re f"),
             "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"}),
       true},
      // A group painted at half opacity: where its two squares overlap only the upper one
      // shows, as the group is composed once (drawn square by square they would mix).
      {"transparency group painted with a constant alpha",
       page("0.9 0.9 0 rg 0 90 200 20 re f q /GA gs /Fm1 Do Q",
            "/ExtGState << /GA << /ca 0.5 >> >> /XObject << /Fm1 5 0 R >>",
            {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                          "/Transparency /I true >>",
                          "1 0 0 rg 20 20 100 100 re f 0 0 1 rg 80 80 100 100 re f")})},
      // One picture drawn at two reduced sizes and at another opacity, one stencil in two
      // colours and sizes: pictures kept between draws serve only the same size, alpha and
      // kind.
      {"one image drawn at sizes, opacities and colours", page(
           "q 120 0 0 120 0 80 cm /I1 Do Q q 40 0 0 40 140 150 cm /I1 Do Q "
           "q /G1 gs 60 0 0 60 130 80 cm /I1 Do Q q 1 0 0 rg 60 0 0 60 10 10 cm /M1 Do Q "
           "q 0 0 1 rg 30 0 0 30 90 10 cm /M1 Do Q q 0 0.6 0 rg 60 0 0 60 135 10 cm /M1 Do Q",
           "/XObject << /I1 5 0 R /M1 6 0 R >> /ExtGState << /G1 << /ca 0.4 >> >>",
           {streamObject("/Type /XObject /Subtype /Image /Width 256 /Height 256 /ColorSpace "
                         "/DeviceRGB /BitsPerComponent 8",
                         [] {
                           std::string rgb;
                           for (int y = 0; y < 256; ++y)
                             for (int x = 0; x < 256; ++x)
                               rgb += {char(x), char(y), char((x / 32 + y / 32) % 2 * 255)};
                           return rgb;
                         }()),
            streamObject("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ImageMask true",
                         [] {
                           std::string bits;
                           for (int y = 0; y < 64; ++y)
                             for (int x = 0; x < 64; x += 8) {
                               int byte = 0;
                               for (int b = 0; b < 8; ++b) {
                                 const int dx = x + b - 32, dy = y - 32;
                                 byte |= (dx * dx + dy * dy < 900 ? 0 : 1) << (7 - b);
                               }
                               bits += char(byte);
                             }
                           return bits;
                         }())})},
      // Strokes painted with patterns cover the stroke's outline only (miter, round and
      // bevel joins; butt, round and square caps), not the area the path encloses.
      {"a shading pattern stroked with mitred corners",
       page("/Pattern CS /P SCN 20 w 20 20 m 180 180 l 180 20 l S",
            "/Pattern << /P 5 0 R >>",
            {"<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 "
             "200 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
             "/Extend [true true] >> >>"})},
      {"a tiling pattern stroked along curves with round and bevel joins and caps",
       page("/Pattern CS /P SCN 14 w 1 j 1 J 30 30 m 60 180 140 180 170 30 c S "
            "2 j 2 J 30 100 m 100 60 l 170 100 l S 0 J 10 w 40 20 m 160 20 l S",
            "/Pattern << /P 5 0 R >>",
            {streamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep "
                          "10 /YStep 10 /Resources << >>",
                          "1 0 0 rg 0 0 5 5 re f 0 0.5 0 rg 5 5 5 5 re f")})},
      // A negative font size turns each glyph half round (both axes), and the advances run
      // the other way.
      {"text at a negative font size",
       page("BT /F1 -40 Tf 150 120 Td (Neg) Tj ET", "/Font << /F1 5 0 R >>",
            {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})},
      // Clips narrowed level by level (a circle, an even-odd frame), fills between them,
      // and restores whose fills must see the wider clips again.
      {"nested clips and the fills after each restore",
       page("q 10 10 180 180 re W n 0.9 0.9 0.9 rg 0 0 200 200 re f "
            "q 100 20 m 155 20 190 65 190 100 c 190 155 155 190 100 190 c 45 190 10 155 10 100 c "
            "10 45 45 20 100 20 c h W n 1 0 0 rg 0 0 200 200 re f "
            "q 40 40 120 120 re 70 70 60 60 re W* n 0 0 1 rg 0 0 200 200 re f "
            "Q 0 1 0 rg 0 0 60 200 re f Q 1 1 0 rg 0 0 30 200 re f "
            "Q 0 0 0 rg 0 0 200 8 re f q 0 0 50 50 re W n Q q 180 180 20 20 re W n 0 1 1 rg "
            "0 0 200 200 re f Q",
            "")},
  };
  return out;
}

TEST(RenderAgainstMutool, PagesAgreePixelForPixelAfterShrinking) {
  kel_test::TempFolder dir;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const double percent = differsFromJudge(dir.Path(), c.pdf, c.byGhostscript);
    EXPECT_LT(percent, 2.5);
  }
}

// Pixels of our picture that differ by more than 10 % from mutool's and from ghostscript's
// picture of the same page, unshrunk (the larger of the two counts; mutool's alone where
// ghostscript is left out).
int differsFromBothPeers(const fs::path& folder, const std::string& pdf,
                         bool withGhostscript = true) {
  const fs::path file = folder / "peers.pdf", ours = folder / "ours.png";
  fs::remove(ours);
  writeFile(file, pdf);
  if (!drawOurs(file, ours)) return kSide * kSide;
  const fs::path peers[] = {folder / "mutool.png", folder / "gs.png"};
  readertest::run("mutool draw -q -r 72 -A 8 -o " + peers[0].string() + " " + file.string() +
                  " 1 2>/dev/null");
  if (withGhostscript)
    readertest::run("gs -q -dSAFER -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sDEVICE=png16m "
                    "-r72 -o " + peers[1].string() + " " + file.string() + " 2>/dev/null");
  const fs::path flat = folder / "ours-flat.png";
  readertest::run("convert " + ours.string() + " -background white -alpha remove " +
                  flat.string());
  int worst = 0;
  for (const fs::path& peer : peers) {
    if (peer == peers[1] && !withGhostscript) continue;
    const kel_test::CommandResult compared = kel_test::RunCommand(
        "compare -metric AE -fuzz 10% " + flat.string() + " " + peer.string() + " null: 2>&1");
    worst = std::max(worst, std::atoi(compared.output.c_str()));
  }
  return worst;
}

// Named pages, each of which must differ from both peers by fewer than `limit` pixels.
struct NamedPage {
  const char* name;
  std::string pdf;
};
void expectPeersAgree(const std::vector<NamedPage>& pages, int limit) {
  kel_test::TempFolder dir;
  for (const NamedPage& p : pages) {
    SCOPED_TRACE(p.name);
    EXPECT_LT(differsFromBothPeers(dir.Path(), p.pdf), limit);
  }
}

// Pages as other producers make them, where a few stray pixels are all the peers allow.
TEST(RenderAgainstBothPeers, ProducerPagesAgreeUnshrunk) {
  const std::string mask1x1 =
      streamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true "
                   "/Decode [1 0]",
                   std::string("\x80", 1));
  const std::string sample1x1 =
      streamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8",
                   std::string("\x00\x00\xc0", 3));
  // Strips of a picture laid edge to edge at fractions of a pixel, as PCLm pages are.
  std::string strips;
  for (int i = 0; i < 10; ++i)
    strips += "q 180 0 0 17.3 10 " + std::to_string(10 + 17.3 * i) + " cm /S Do Q ";
  // The sixteen blend modes, each over the bare page and over an opaque grey bar.
  const char* modes[] = {"Normal",    "Multiply",   "Screen",     "Overlay",
                         "Darken",    "Lighten",    "ColorDodge", "ColorBurn",
                         "HardLight", "SoftLight",  "Difference", "Exclusion",
                         "Hue",       "Saturation", "Color",      "Luminosity"};
  std::string blends = "0.5 g 0 90 200 20 re f ", states;
  for (int i = 0; i < 16; ++i) {
    const std::string x = std::to_string(10 + (i % 4) * 48), y = std::to_string(10 + (i / 4) * 48);
    blends += "q /B" + std::to_string(i) + " gs 0.9 0.3 0.1 rg " + x + " " + y + " 36 36 re f Q ";
    states += "/B" + std::to_string(i) + " << /BM /" + modes[i] + " >> ";
  }
  // Checkerboards whose soft mask fades along one side only: the picture is enlarged along
  // the other, where its cells must keep their edges.
  auto checkerboard = [](int cells, int channels) {
    std::string samples;
    for (int i = 0; i < cells * cells; ++i) {
      const char v = ((i % cells + i / cells) % 2) ? '\xff' : '\x00';
      samples += channels == 1 ? std::string(1, v) : std::string{v, '\x00', char(~v)};
    }
    return samples;
  };
  std::string fade;
  for (int i = 0; i < 256; ++i) fade += char(i);
  auto fadingChecker = [&](int cells, const char* space, int channels, const char* maskSize) {
    return page("q 160 0 0 160 20 20 cm /I Do Q", "/XObject << /I 5 0 R >>",
                {streamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(cells) +
                                  " /Height " + std::to_string(cells) + " /ColorSpace /" +
                                  space + " /BitsPerComponent 8 /SMask 6 0 R",
                              checkerboard(cells, channels)),
                 streamObject(std::string("/Type /XObject /Subtype /Image ") + maskSize +
                                  " /ColorSpace /DeviceGray /BitsPerComponent 8",
                              fade)});
  };
  // Checkerboards of 8 x 8 cells stretched along one side under a graphics-state luminosity
  // mask of an axial shading (`coords` in page space).
  auto shadedMaskChecker = [](int width, int height, const char* matrix, const char* coords) {
    std::string samples;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        samples += ((x * 8 / width + y * 8 / height) % 2) ? '\xff' : '\x00';
    return page(std::string("q /M gs ") + matrix + " cm /I Do Q",
                "/XObject << /I 5 0 R >> /ExtGState << /M << /SMask << /S /Luminosity /G 6 0 R "
                ">> >> >>",
                {streamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                  " /Height " + std::to_string(height) +
                                  " /ColorSpace /DeviceGray /BitsPerComponent 8",
                              samples),
                 streamObject(std::string("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                                          "/Group << /S /Transparency /CS /DeviceGray >> "
                                          "/Resources << /Shading << /S << /ShadingType 2 "
                                          "/ColorSpace /DeviceGray /Coords [") +
                                  coords +
                                  "] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 "
                                  "[1] /N 1 >> /Extend [true true] >> >> >>",
                              "/S sh")});
  };
  const struct {
    const char* name;
    std::string pdf;
  } cases[] = {
      {"a tall checkerboard stretched wide under a shaded mask fading across",
       shadedMaskChecker(8, 64, "160 0 0 160 20 20", "20 0 180 0")},
      {"a tall checkerboard stretched wide under a shaded mask fading diagonally",
       shadedMaskChecker(8, 64, "160 0 0 160 20 20", "20 20 180 180")},
      {"a wide checkerboard drawn as a band under a shaded mask fading upwards",
       shadedMaskChecker(16, 2, "160 0 0 20 20 90", "0 90 0 110")},
      {"a checkerboard under a soft mask fading across",
       fadingChecker(8, "DeviceGray", 1, "/Width 256 /Height 1")},
      {"a fine coloured checkerboard under a soft mask fading upwards",
       fadingChecker(32, "DeviceRGB", 3, "/Width 1 /Height 256")},
      // dvips pages through Distiller or ghostscript: each TeX rule a stretched 1 x 1 mask.
      {"rules thinner than a pixel from a one-sample mask and picture",
       page("0.8 0 0 rg q 150 0 0 0.4 25 150.3 cm /M Do Q q 150 0 0 0.3 25 120.6 cm /M Do Q "
            "q 0.45 0 0 100 40.2 10 cm /M Do Q q 150 0 0 0.5 25 90.2 cm /I Do Q",
            "/XObject << /M 5 0 R /I 6 0 R >>", {mask1x1, sample1x1})},
      {"picture strips edge to edge",
       page(strips, "/XObject << /S 5 0 R >>",
            {streamObject("/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace "
                          "/DeviceGray /BitsPerComponent 8",
                          std::string("\x20\x20\x20\x20\x20\x20\x20\x20", 8))})},
      {"blend modes on the bare page and over an opaque bar",
       page(blends, "/ExtGState << " + states + ">>")},
  };
  kel_test::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(differsFromBothPeers(dir.Path(), c.pdf), 10);
  }
}

// A case of a table of tiling patterns: the pattern's own entries and its cell's content.
struct PatternCase {
  const char* name;
  std::string dict, cell;
};

// A page filled by one tiling pattern P: `dict` holds the pattern's own entries, `cell` its
// content; the page content is `content` (default: the pattern filling most of the page).
std::string patternPage(const std::string& dict, const std::string& cell,
                        const std::string& content = "/Pattern cs /P scn 10 10 180 180 re f",
                        const std::string& resources = "/ColorSpace << /PU [/Pattern /DeviceRGB] >>") {
  return page(content, "/Pattern << /P 5 0 R >> " + resources,
              {streamObject("/PatternType 1 /TilingType 1 /Resources << >> " + dict, cell)});
}

// How alike two pictures' structures are: the normalised cross-correlation of their greys
// after a blur of a pixel and a half, so that the whole-pixel placing of repeated cells (which
// the peers do not share either) weighs little and a wrong matrix, step or colour a lot.
double correlation(const fs::path& folder, const fs::path& a, const fs::path& b) {
  const std::string blur = " -background white -alpha remove -colorspace Gray -blur 0x1.5 ";
  readertest::run("convert " + a.string() + blur + (folder / "na.png").string());
  readertest::run("convert " + b.string() + blur + (folder / "nb.png").string());
  return std::atof(kel_test::RunCommand("compare -metric NCC " + (folder / "na.png").string() +
                                        " " + (folder / "nb.png").string() + " null: 2>&1")
                       .output.c_str());
}

// Tiling patterns as cells drawn once and repeated: coloured and uncoloured, under turned
// and skewed pattern matrices, with steps apart from the box (gaps, overlaps), and inside a
// form. Upright patterns agree with mutool pixel for pixel; under turned or skewed matrices
// the peers place their copies by whole pixels each their own way (a fifth of the pixels
// differ between mutool and ghostscript), so there the structure is judged against both.
// (A pattern under another matrix correlates about 0.2.)
TEST(RenderAgainstBothPeers, TilingPatternsAgree) {
  const std::string cell = "1 0 0 rg 0 0 6 6 re f 0 0 1 rg 6 6 m 12 6 l 9 12 l f";
  const struct {
    const char* name;
    std::string pdf;
    bool upright = true;
  } cases[] = {
      {"coloured", patternPage("/PaintType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12", cell)},
      {"uncoloured, tinted",
       patternPage("/PaintType 2 /BBox [0 0 10 10] /XStep 10 /YStep 10",
                   "0 0 5 5 re f 7 7 m 10 7 l 10 10 l f",
                   "/PU cs 0 0.6 0.2 /P scn 10 10 180 180 re f 0.8 0 0.5 /P scn 60 60 80 80 re f")},
      {"turned pattern matrix",
       patternPage("/PaintType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 "
                   "/Matrix [0.866 0.5 -0.5 0.866 100 0]",
                   cell),
       false},
      {"skewed and scaled pattern matrix",
       patternPage("/PaintType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 "
                   "/Matrix [1.5 0 0.6 0.8 3 5]",
                   cell),
       false},
      {"steps wider than the box",
       patternPage("/PaintType 1 /BBox [0 0 12 12] /XStep 17 /YStep 15", cell)},
      {"boxes overlapping their neighbours",
       patternPage("/PaintType 1 /BBox [-4 -4 14 14] /XStep 10 /YStep 9",
                   "0 0.5 0 rg -4 -4 m 14 5 l -4 14 l f 0 0 1 rg 2 2 8 8 re f")},
      {"a pattern in a form",
       page("/Fm1 Do 0 0 1 RG 2 w 20 20 160 160 re S", "/XObject << /Fm1 5 0 R >>",
            {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                          "/Matrix [0.8 0.2 -0.2 0.8 40 10] /Resources << /Pattern << /P 6 0 R >> >>",
                          "/Pattern cs /P scn 10 10 180 180 re f"),
             streamObject("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 12 12] "
                          "/XStep 12 /YStep 12 /Resources << >>",
                          cell)}),
       false},
      {"a circle filled and text painted with a pattern",
       patternPage("/PaintType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8", "1 0 0 rg 0 0 4 8 re f",
                   "/Pattern cs /P scn 100 100 m 180 100 l 100 180 l h f "
                   "BT /F1 60 Tf 10 20 Td (Kel) Tj ET",
                   "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >>")},
  };
  kel_test::TempFolder dir;
  const fs::path pdf = dir.Path() / "pattern.pdf", ours = dir.Path() / "ours.png",
                 mutool = dir.Path() / "mutool.png", gs = dir.Path() / "gs.png";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.upright) {
      EXPECT_LT(differsFromBothPeers(dir.Path(), c.pdf, false), kSide * kSide / 100);
    }
    fs::remove(ours);
    writeFile(pdf, c.pdf);
    ASSERT_TRUE(drawOurs(pdf, ours));
    readertest::run("mutool draw -q -r 72 -A 8 -o " + mutool.string() + " " + pdf.string() +
                    " 1 2>/dev/null");
    readertest::run("gs -q -dSAFER -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sDEVICE=png16m "
                    "-r72 -o " + gs.string() + " " + pdf.string() + " 2>/dev/null");
    EXPECT_GT(correlation(dir.Path(), ours, mutool), 0.85);
    EXPECT_GT(correlation(dir.Path(), ours, gs), 0.85);
  }
}

// Tiling patterns of lines a pixel wide whose steps are not whole pixels, filled from a
// cell other than the pattern's origin: every copy shows the lines as the peers draw them at
// the origin (crisp here), each copy laid at the pixel its place falls in; the first cell
// drawn, half a pixel off the origin's place, must not lend its smeared lines to the rest.
TEST(RenderAgainstBothPeers, ThinLinesInTilingCopiesStayCrisp) {
  const std::string lines = "2 0 1 10 re f 0 5 10 1 re f";
  const std::string box = "/BBox [0 0 10 10] /XStep 10.75 /YStep 9.75 ";
  expectPeersAgree(
      {
          {"filled from the second cell along both axes",
           patternPage("/PaintType 1 " + box, "0 0 0 rg " + lines,
                       "/Pattern cs /P scn 13 13 180 180 re f")},
          {"an origin inside the page, cells before it",
           patternPage("/PaintType 1 " + box + "/Matrix [1 0 0 1 30 20]", "0.8 0 0 rg " + lines,
                       "/Pattern cs /P scn 0 0 200 200 re f")},
          {"uncoloured, filled from the third column",
           patternPage("/PaintType 2 " + box, lines, "/PU cs 0 0 1 /P scn 24 13 160 170 re f")},
      },
      kSide * kSide / 100);
}

// Radial shadings of every shape of circles and extension: cones growing and shrinking,
// circles nested both ways, each with both ends extended or not; a translucent cone over a
// bar, and one under a scaled CTM and a clip. A point on two circles of a cone takes the
// larger parameter within the ends, also where the larger one overall lies past an end
// that is not extended.
TEST(RenderAgainstBothPeers, RadialShadingsOfEveryShapeAgree) {
  auto radial = [](const std::string& content, const std::string& coords,
                   const std::string& extend) {
    return page(content, "/ExtGState << /H << /ca 0.5 >> >> /Shading << /Sh 5 0 R >>",
                {"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [" + coords +
                 "] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> "
                 "/Extend [" + extend + "] >>"});
  };
  const struct {
    const char* name;
    const char* coords;
  } shapes[] = {
      {"a growing cone", "50 100 20 150 100 60"},
      {"a shrinking cone", "60 100 40 140 100 20"},
      {"a small circle inside a large one", "100 100 10 110 100 80"},
      {"a large circle around a small one", "110 100 80 100 100 10"},
  };
  std::vector<std::pair<std::string, std::string>> pages;
  for (const auto& shape : shapes)
    for (const char* extend : {"false false", "true false", "false true", "true true"})
      pages.emplace_back(std::string(shape.name) + ", extend " + extend,
                         radial("/Sh sh", shape.coords, extend));
  pages.emplace_back("a translucent cone over a bar",
                     radial("0 0.8 0 rg 0 90 200 20 re f /H gs /Sh sh", "50 100 20 150 100 60",
                            "true false"));
  pages.emplace_back("a cone under a scaled CTM and a clip",
                     radial("0 0.8 0 rg 0 90 200 20 re f q 20 20 160 120 re W n "
                            "0.8 0 0 1.2 10 -20 cm /Sh sh Q",
                            "50 100 20 150 100 60", "false false"));
  kel_test::TempFolder dir;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.first);
    // Gradients differ by a step here and there (ghostscript and mutool by 200 to 350
    // pixels of these 40,000); a cone drawn wrong differs by thousands.
    EXPECT_LT(differsFromBothPeers(dir.Path(), p.second), 600);
  }
}

// A shading under a matrix that shrinks it to nothing, on both axes or on one: the gradient
// is a speck or a line, and what the page draws after it still shows (cairo's transforms in
// fixed point once overflowed, which left the whole page black).
TEST(RenderAgainstBothPeers, ShadingsUnderVanishingMatricesLeaveThePageDrawn) {
  auto shaded = [](const std::string& matrix, const std::string& shading) {
    return page("q " + matrix + " cm /Sh sh Q 0 1 0 rg 20 20 50 50 re f",
                "/Shading << /Sh 5 0 R >>",
                {"<< " + shading + " /ColorSpace /DeviceRGB /Function << /FunctionType 2 "
                 "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"});
  };
  const char* radial = "/ShadingType 3 /Coords [0 0 0 0 0 50]";
  const char* axial = "/ShadingType 2 /Coords [0 0 50 0]";
  const struct {
    const char* name;
    std::string pdf;
  } cases[] = {
      {"radial, both axes", shaded("0.000001 0 0 0.000001 100 100", radial)},
      {"radial, one axis", shaded("0.000001 0 0 1 100 100", radial)},
      {"axial, both axes", shaded("0.000001 0 0 0.000001 100 100", axial)},
      {"axial, one axis", shaded("0.000001 0 0 1 100 100", axial)},
  };
  kel_test::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(differsFromBothPeers(dir.Path(), c.pdf), 300);
  }
}

// A function shading paints its domain's rectangle under its matrix and nothing around it,
// by sh, as a pattern and as the group of an alpha or luminosity soft mask (outside the
// domain the mask hides what is drawn through it), the page's other drawing showing through.
TEST(RenderAgainstBothPeers, FunctionShadingsPaintOnlyTheirDomain) {
  const std::string shading =
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [60 0 0 60 20 70] "
      "/Function 6 0 R >>";
  const std::string function =
      streamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0.5 }");
  auto masked = [&](const char* kind) {
    return page(
        "0 0 1 rg 0 90 200 20 re f q /M gs 1 0 0 rg 0 0 200 200 re f Q",
        std::string("/ExtGState << /M << /SMask << /Type /Mask /S /") + kind + " /G 7 0 R >> >> >>",
        {shading, function,
         streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                      "/Transparency /CS /DeviceRGB >> /Resources << /Shading << /Sh 5 "
                      "0 R >> >>",
                      "/Sh sh")});
  };
  expectPeersAgree(
      {
          {"by sh", page("0 0 1 rg 0 90 200 20 re f /Sh sh", "/Shading << /Sh 5 0 R >>",
                         {shading, function})},
          {"as a pattern under a scaled CTM",
           page("0 0 1 rg 0 90 200 20 re f q 1.5 0 0 1 -10 0 cm /Pattern cs /P scn 0 0 200 200 re "
                "f Q",
                "/Pattern << /P 7 0 R >>",
                {shading, function, "<< /PatternType 2 /Shading 5 0 R >>"})},
          {"as an alpha soft mask's group", masked("Alpha")},
          {"as a luminosity soft mask's group", masked("Luminosity")},
      },
      // The peers differ by up to 400 edge pixels; the page outside the domain is 36,400.
      600);
}

// Knockout groups: each fill takes away what the group's earlier drawing left under its
// shape, so where two half-transparent shapes overlap only the later one shows (over the
// page, not over the first shape). A square over a square, a circle over a square, and a
// fill clipped to part of itself with an even-odd fill and a stroke after it.
TEST(RenderAgainstBothPeers, KnockoutGroupsShowOnlyTheLaterShapeWhereShapesOverlap) {
  auto group = [](const std::string& content, const std::string& form) {
    return page(content, "/XObject << /F 5 0 R >>",
                {streamObject("/Type /XObject /Subtype /Form /BBox [10 10 190 190] /Group << /S "
                              "/Transparency /K true /I true >> /Resources << /ExtGState << /A "
                              "<< /ca 0.5 >> /B << /ca 0.8 >> >> >>",
                              form)});
  };
  const std::string red = "/A gs 1 0 0 rg 20 20 100 100 re f ";
  const struct {
    const char* name;
    std::string pdf;
  } cases[] = {
      {"two squares", group("/F Do", red + "0 0 1 rg 80 80 100 100 re f")},
      {"a circle over a square",
       group("/F Do", red + "0 0 1 rg 150 100 m 150 140 120 170 100 170 c 60 170 50 140 50 100 "
                            "c 50 60 80 50 100 50 c 140 50 150 70 150 100 c h f")},
      {"a clipped fill, an even-odd fill and a stroke, in a scaled group over a bar",
       group("0 0.8 0 rg 0 90 200 20 re f q 0.9 0 0 0.9 10 10 cm /F Do Q",
             red + "q 90 0 110 200 re W n 0 0 1 rg 80 80 100 100 re f Q /B gs 0 1 0 rg 40 130 m "
                   "100 190 l 160 130 l h f* 0 0 0 RG 4 w 20 180 m 180 20 l S")},
  };
  kel_test::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The peers differ by up to 700 pixels of edges here; the overlap alone is 1,600.
    EXPECT_LT(differsFromBothPeers(dir.Path(), c.pdf), 800);
  }
}

// Knockout groups: strokes, text, pictures, shadings and nested groups also take away what
// the group drew before them, each laid over the group's start as if alone: a half
// transparent red square under each kind of object shows only the object where they meet
// (in a non-isolated group, over the bar below the group, which a non-isolated group in it
// also sees). The peers differ on strokes in non-isolated knockout groups.
TEST(RenderAgainstBothPeers, EveryKindOfObjectKnocksOutInAKnockoutGroup) {
  const std::string picture = streamObject(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      std::string("\x00\x00\xff\x00\xff\xff\xff\x00\xff\x00\x00\x80", 12));
  const std::string nested = streamObject(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I true >>",
      "0 0 1 rg 80 80 100 100 re f 1 1 0 rg 120 20 50 100 re f");
  const std::string multiplying = streamObject(
      "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I false >> "
      "/Resources << /ExtGState << /M << /BM /Multiply >> >> >>",
      "/M gs 0 0 1 rg 80 80 100 100 re f");
  auto group = [&](const std::string& form, bool isolated = true) {
    return page("0 0.8 0 rg 0 90 200 20 re f /F Do", "/XObject << /F 5 0 R >>",
                {streamObject("/Type /XObject /Subtype /Form /BBox [10 10 190 190] /Group << /S "
                              "/Transparency /K true /I " +
                                  std::string(isolated ? "true" : "false") +
                                  " >> /Resources << /ExtGState << /A << /ca 0.5 /CA 0.5 >> >> "
                                  "/Font << /H 6 0 R >> /XObject << /Im 7 0 R /G 8 0 R /GN 10 "
                                  "0 R >> "
                                  "/Shading << /Sh 9 0 R >> >>",
                              "/A gs 1 0 0 rg 20 20 100 100 re f " + form),
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", picture, nested,
                 "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [40 0 180 0] /Function << "
                 "/FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 1 0] /N 1 >> >>",
                 multiplying});
  };
  // Without knocking out, each page differs from both peers by 1,600 to 2,800 pixels; the
  // peers differ from each other by up to 700 at the edges of the glyphs and the stroke.
  const std::string showText = "0 0 1 rg BT /H 90 Tf 30 60 Td (WM) Tj ET",
                    drawPicture = "q 100 0 0 100 80 80 cm /Im Do Q",
                    paintShading = "q 80 80 100 100 re W n /Sh sh Q";
  expectPeersAgree({{"a stroke", group("0 0 1 RG 20 w 60 60 100 100 re S")},
                    {"text", group(showText)},
                    {"a picture", group(drawPicture)},
                    {"a shading", group(paintShading)},
                    {"a nested group", group("/G Do")},
                    {"text, non-isolated", group(showText, false)},
                    {"a picture, non-isolated", group(drawPicture, false)},
                    {"a shading, non-isolated", group(paintShading, false)},
                    {"a nested group, non-isolated", group("/G Do", false)},
                    // multiplied with the bar below the group, not drawn as isolated
                    {"a non-isolated group, non-isolated", group("/GN Do", false)}},
                   800);
}

// Knockout groups: a nested group is one object whose shape is wherever it painted, even
// where what it painted is half transparent: a green square under a group holding a
// 0.3-opaque blue square shows none of the green where they meet (both peers), nested group
// isolated or not, knockout or not, in an isolated or a non-isolated knockout group, and
// painted at half opacity itself. Taking the group's alpha for its shape leaves 70 % of the
// green there: 2,500 pixels apart from both peers.
TEST(RenderAgainstBothPeers, NestedGroupsKnockOutWhollyWhereTheyPaintHalfTransparently) {
  auto nestedIn = [](const std::string& innerGroup, bool isolated, const char* use) {
    return page("1 0.9 0.6 rg 0 0 200 200 re f /Out Do", "/XObject << /Out 5 0 R >>",
                {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                              "/Transparency /K true /I " +
                                  std::string(isolated ? "true" : "false") +
                                  " >> /Resources << /XObject << /In 6 0 R >> /ExtGState << "
                                  "/H << /ca 0.5 /CA 0.5 >> /N << /ca 1 >> >> >>",
                              std::string("0.2 0.6 0.2 rg 40 40 100 100 re f q /") + use +
                                  " gs /In Do Q"),
                 streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                              "/Transparency " + innerGroup + " >> /Resources << /ExtGState << "
                              "/A << /ca 0.3 >> >> >>",
                              "/A gs 0 0 1 rg 80 80 100 100 re f")});
  };
  expectPeersAgree(
      {{"isolated in isolated", nestedIn("/I true", true, "N")},
       {"knockout in isolated", nestedIn("/I true /K true", true, "N")},
       {"non-isolated in isolated", nestedIn("/I false", true, "N")},
       {"isolated in non-isolated", nestedIn("/I true", false, "N")},
       {"isolated at half opacity", nestedIn("/I true", true, "H")}},
      800);
}

// Knockout groups: a nested group's opacity scales its alpha, not its shape. A green square
// under a chain of eight groups, each painted at 0.3 opacity, round a blue square: what
// reaches the knockout group is 0.3^8 of the blue, 0 in eight bits, yet the chain's shape
// still takes the green away where they meet (both peers), in an isolated or a
// non-isolated knockout group. Taking the alpha left for the shape keeps the green there:
// 3,600 pixels apart from both peers.
TEST(RenderAgainstBothPeers, NestedGroupsKnockOutWhollyThroughManyOpacities) {
  constexpr int kChain = 8;
  auto chainIn = [](bool isolated) {
    std::vector<std::string> objects = {streamObject(
        "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /K true "
        "/I " + std::string(isolated ? "true" : "false") +
            " >> /Resources << /XObject << /In 6 0 R >> >>",
        "0.2 0.6 0.2 rg 40 40 100 100 re f /In Do")};
    for (int i = 0; i < kChain; ++i) {
      const bool last = i + 1 == kChain;
      objects.push_back(streamObject(
          "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /I "
          "true >> /Resources << /ExtGState << /A << /ca 0.3 >> >> /XObject << /In " +
              std::to_string(7 + i) + " 0 R >> >>",
          last ? "0 0 1 rg 80 80 100 100 re f" : "/A gs /In Do"));
    }
    return page("1 0.9 0.6 rg 0 0 200 200 re f /Out Do", "/XObject << /Out 5 0 R >>", objects);
  };
  expectPeersAgree({{"in an isolated knockout group", chainIn(true)},
                    {"in a non-isolated knockout group", chainIn(false)}},
                   800);
}

// Knockout groups: in a non-isolated knockout group that is itself an object of a
// non-isolated knockout group (drawn over a copy of what lies below, with its own coverage),
// a nested group also takes away what the group drew before it: over a green square, a
// group round a blue square painted at half opacity (or multiplying) shows the page below
// and the blue, none of the green (both peers). Drawing it over the green: 3,600 pixels
// apart from both peers.
TEST(RenderAgainstBothPeers, NestedGroupsKnockOutInKnockoutGroupsOverWhatLiesBelow) {
  auto nestedIn = [](const char* paint) {
    const std::string knockout =
        "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /K true "
        "/I false >> /Resources << /XObject << /In 6 0 R /G 7 0 R >> /ExtGState << /H << /ca "
        "0.5 >> /M << /BM /Multiply /ca 0.8 >> >> >>";
    return page("1 0.9 0.6 rg 0 0 200 200 re f /Out Do", "/XObject << /Out 5 0 R >>",
                {streamObject(knockout, "/In Do"),
                 streamObject(knockout,
                              std::string("0.2 0.6 0.2 rg 40 40 100 100 re f q /") + paint +
                                  " gs /G Do Q"),
                 streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << "
                              "/S /Transparency /I true >>",
                              "0 0 1 rg 80 80 100 100 re f")});
  };
  expectPeersAgree({{"at half opacity", nestedIn("H")}, {"multiplying", nestedIn("M")}}, 800);
}

// A picture of 21 x 23 samples under a checker soft mask of 43 x 29, both enlarged, upright,
// turned and mirrored: each pixel shows the picture's and the mask's samples at its centre
// (both peers). Their common grid (903 samples across) is wider than the 180 pixels drawn;
// combined on it, the picture was averaged down and the checker came out as grey stripes:
// 7,490 pixels apart from both peers.
TEST(RenderAgainstBothPeers, SoftMasksEnlargedOnAGridOfTheirOwnKeepTheirSamples) {
  constexpr int kWidth = 21, kHeight = 23, kMaskWidth = 43, kMaskHeight = 29;
  std::string colours, checker;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) colours += {char(x * 4), char(y * 4), '\x80'};
  for (int y = 0; y < kMaskHeight; ++y)
    for (int x = 0; x < kMaskWidth; ++x) checker += (x + y) % 2 ? '\xff' : '\x00';
  auto drawn = [&](const std::string& place) {
    return page("q " + place + " cm /I Do Q", "/XObject << /I 5 0 R >>",
                {streamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) +
                                  " /Height " + std::to_string(kHeight) +
                                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R",
                              colours),
                 streamObject("/Type /XObject /Subtype /Image /Width " +
                                  std::to_string(kMaskWidth) + " /Height " +
                                  std::to_string(kMaskHeight) +
                                  " /ColorSpace /DeviceGray /BitsPerComponent 8",
                              checker)});
  };
  expectPeersAgree({{"upright", drawn("180 0 0 125 10 40")},
                    {"turned", drawn("0 180 -125 0 160 10")},
                    {"mirrored", drawn("180 0 0 -125 10 170")}},
                   800);
}

// A picture under a mask of another size (soft, or a stencil) whose sample counts have no
// common multiple near the pixels drawn: enlarged, each is drawn on its own grid, its edges
// where the peers put them (combined at the device pixels, 5 x 131 under 11 x 133 moved
// the mask's rows by a pixel: 8,024 pixels apart from both peers here, 7,928 from mutool
// for the stencil; 97 x 3 under 48 x 1, 1,330). Drawn smaller across, the two are combined
// on their common multiple and averaged (combined on the larger side alone, each pixel took
// the wrong share of the mask: 1,102 pixels apart).
TEST(RenderAgainstBothPeers, MasksSharingNoGridWithTheirPictureKeepTheirOwnEdges) {
  std::mt19937 random(7);
  auto bytes = [&](size_t count) {
    std::string out(count, '\0');
    for (char& c : out) c = char(random() & 0xff);
    return out;
  };
  std::string lines, checker, stencil;
  for (int y = 0; y < 131; ++y)
    for (int x = 0; x < 5; ++x) lines += {char(x * 60), char(y % 2 ? 255 : 0), char(y * 2)};
  for (int y = 0; y < 133; ++y) {
    std::string row(2, '\0');
    for (int x = 0; x < 11; ++x) {
      const bool on = (x + y) % 2 == 0;
      checker += on ? '\xff' : '\x00';
      if (on) row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
    }
    stencil += row;
  }
  const std::string noise = bytes(97 * 3 * 3), maskNoise = bytes(48);
  auto drawn = [&](const std::string& place, const char* size, const std::string& colours,
                   const std::string& mask, const std::string& maskDictionary) {
    return page("q " + place + " cm /I Do Q", "/XObject << /I 5 0 R >>",
                {streamObject(std::string("/Type /XObject /Subtype /Image ") + size +
                                  " /ColorSpace /DeviceRGB /BitsPerComponent 8 " +
                                  (maskDictionary.find("ImageMask") == std::string::npos
                                       ? "/SMask"
                                       : "/Mask") +
                                  " 6 0 R",
                              colours),
                 streamObject("/Type /XObject /Subtype /Image " + maskDictionary, mask)});
  };
  const std::string grey = " /ColorSpace /DeviceGray /BitsPerComponent 8";
  const std::string lineSize = "/Width 5 /Height 131", checkerSize = "/Width 11 /Height 133";
  const std::string noiseSize = "/Width 97 /Height 3", maskNoiseSize = "/Width 48 /Height 1";
  expectPeersAgree(
      {{"upright", drawn("180.2 0 0 160.4 10.3 20.55", lineSize.c_str(), lines, checker,
                         checkerSize + grey)},
       {"mirrored", drawn("180.2 0 0 -160.4 10.3 180.7", lineSize.c_str(), lines, checker,
                          checkerSize + grey)},
       {"common multiple too fine", drawn("150.3 0 0 56 20.2 64.3", noiseSize.c_str(), noise,
                                          maskNoise, maskNoiseSize + grey)}},
      200);
  expectPeersAgree({{"drawn smaller across", drawn("48.7 0 0 56 40.2 64.3", noiseSize.c_str(),
                                                   noise, maskNoise, maskNoiseSize + grey)}},
                   500);
  // Ghostscript lays a stencil of another size than its picture elsewhere (8,694 pixels
  // apart from mutool): mutool alone judges it.
  kel_test::TempFolder dir;
  EXPECT_LT(differsFromBothPeers(dir.Path(),
                                 drawn("180.2 0 0 160.4 10.3 20.55", lineSize.c_str(), lines,
                                       stencil, checkerSize + " /ImageMask true /Decode [1 0]"),
                                 false),
            200);
}

// The form of one isolated knockout group of `squares` half-transparent 10-point squares
// spread over [0, extent], on a page of `extent` points.
std::string knockoutSquaresPage(int squares, int extent) {
  std::string form = "/A gs ";
  for (int i = 0; i < squares; ++i)
    form += std::string(i % 3 ? "0 0.6 0" : "1 0 0") + " rg " +
            std::to_string(5 + i * 37 % (extent - 20)) + " " +
            std::to_string(5 + (i * i * 13 + i * 7) % (extent - 20)) + " 10 10 re f ";
  const std::string side = std::to_string(extent);
  return doctest::buildPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side +
           "] /Resources << /XObject << /F 5 0 R >> >> /Contents 4 0 R >>",
       streamObject("", "0.8 0.8 1 rg 0 0 " + side + " " + side + " re f /F Do"),
       streamObject("/Type /XObject /Subtype /Form /BBox [0 0 " + side + " " + side +
                        "] /Group << /S /Transparency /K true /I true >> /Resources << "
                        "/ExtGState << "
                        "/A << /ca 0.5 /CA 0.5 >> >> >>",
                    form)});
}

// The pixels of the layers the raster renderer made for that page at 72 dpi.
uint64_t knockoutLayerPixels(int squares, int extent) {
  std::string pdf = knockoutSquaresPage(squares, extent);
  CLectio reader(nullptr);
  if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())))
    return 0;
  CBgraFrame frame;
  frame.put_Width(extent);
  frame.put_Height(extent);
  frame.put_Stride(4 * extent);
  frame.put_Data(new unsigned char[size_t(4) * extent * extent]);
  const NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> renderer(NSPictor::Create());
  renderer->put_Width(extent * 25.4 / 72);
  renderer->put_Height(extent * 25.4 / 72);
  if (!renderer->CreateFromBgraFrame(&frame)) return 0;
  renderer->Clear(0xFFFFFF, 255);
  reader.DrawPageOnRenderer(renderer.get(), 0, nullptr);
  renderer->Finish();
  return renderer->LayerPixels();
}

// Each object of a knockout group costs layers of its own size, not the page's: on a page of
// 2,000 x 2,000 points (4,000,000 pixels) the layers of n small squares grow with n by a few
// thousand pixels a square, and twice the squares cost about twice the work.
TEST(RenderLimits, KnockoutObjectsCostTheirOwnAreasNotThePages) {
  const double page = 2000.0 * 2000;
  const struct {
    int squares;
  } rows[] = {{20}, {40}, {80}};
  std::vector<double> costs;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.squares);
    costs.push_back(double(knockoutLayerPixels(row.squares, 2000)));
    // The group's own layer and the page's; a square's layers are some 30 x 30 pixels.
    EXPECT_LT(costs.back(), 3 * page + row.squares * 5000.0);
  }
  EXPECT_LT(costs[2] - costs[1], 2.5 * (costs[1] - costs[0]) + 1);
}

// A knockout group of more objects than any count bound would allow: each one still takes
// away what the group drew before it, as both peers draw them.
TEST(RenderAgainstBothPeers, KnockoutGroupsOfManyObjectsKnockOutEachOne) {
  expectPeersAgree({{"300 squares", knockoutSquaresPage(300, kSide)}}, 800);
}

// A 2,000-point page whose isolated knockout group holds `count` half-transparent objects
// spread over it on whole pixels of a fifth of its size, each overlapping others: `text`
// glyphs ("W" in Helvetica Bold at 200 points) or nested groups each filling a 150-point
// square.
std::string knockoutManyPage(int count, bool text, int fontSize = 200) {
  static const char* const kColours[] = {"1 0 0", "0 0.6 0", "0 0 1"};
  std::string form = "/A gs ";
  for (int i = 0; i < count; ++i) {
    const std::string colour = kColours[i % 3];
    const std::string x = std::to_string(20 + i * 37 % 360 * 5),
                      y = std::to_string(20 + (i * i * 13 + i * 7) % 360 * 5);
    form += text ? "BT /H " + std::to_string(fontSize) + " Tf " + colour + " rg " + x + " " + y +
                       " Td (W) Tj ET "
                 : "q 1 0 0 1 " + x + " " + y + " cm " + colour + " rg /G Do Q ";
  }
  return doctest::buildPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2000 2000] /Resources << /XObject << /F 5 "
       "0 R >> >> /Contents 4 0 R >>",
       streamObject("", "0.8 0.8 1 rg 0 0 2000 2000 re f /F Do"),
       streamObject("/Type /XObject /Subtype /Form /BBox [0 0 2000 2000] /Group << /S "
                    "/Transparency /K true /I true >> /Resources << /ExtGState << /A << /ca 0.5 "
                    ">> >> /Font << /H 6 0 R >> /XObject << /G 7 0 R >> >>",
                    form),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
       streamObject("/Type /XObject /Subtype /Form /BBox [0 0 150 150] /Group << /S "
                    "/Transparency /I true >>",
                    "0 0 150 150 re f")});
}

// Pixels that differ by more than 10 % between our picture of a 2,000-point page at 400 x 400
// and mutool's (and ghostscript's, when asked; the larger count) at the same size, after
// all are shrunk four times, so that the peers' seams along edges inside knockout groups
// wash out.
int differsFromPeersAtAFifth(const fs::path& folder, const std::string& pdf, bool withGhostscript) {
  const fs::path file = folder / "large.pdf", ours = folder / "ours.png";
  fs::remove(ours);
  writeFile(file, pdf);
  {
    Fonts fonts;
    CLectio reader(fonts.p.get());
    if (!reader.LoadFromFile(file.wstring())) return 100 * 100;
    reader.ConvertToRaster(0, ours.wstring(), 4, 400, 400);
  }
  if (!fs::exists(ours)) return 100 * 100;
  const fs::path mutool = folder / "mutool.png", gs = folder / "gs.png";
  readertest::run("mutool draw -q -r 14.4 -A 8 -o " + mutool.string() + " " + file.string() +
                  " 1 2>/dev/null");
  if (withGhostscript)
    readertest::run(
        "gs -q -dSAFER -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sDEVICE=png16m "
        "-r14.4 -o " +
        gs.string() + " " + file.string() + " 2>/dev/null");
  const std::string shrink = " -background white -alpha remove -filter box -resize 25% ";
  auto shrunk = [&](const fs::path& picture) {
    const fs::path small = folder / ("small-" + picture.filename().string());
    readertest::run("convert " + picture.string() + shrink + small.string());
    return small;
  };
  const fs::path small = shrunk(ours);
  int worst = 0;
  for (const fs::path& peer : {mutool, gs}) {
    if (peer == gs && !withGhostscript) continue;
    worst = std::max(
        worst, std::atoi(kel_test::RunCommand("compare -metric AE -fuzz 10% " + small.string() +
                                              " " + shrunk(peer).string() + " null: 2>&1")
                             .output.c_str()));
  }
  return worst;
}

// Each text-showing operator and each nested group of a knockout group is charged what it
// covers against the page's bound of knocked-out pixels, not the clip's whole area: 300 of
// them on a 2,000-point page (whose area 64 objects would have used up) each knock out, as
// the peers draw them (mutool alone for the text: ghostscript's glyphs differ by 1,700 of
// the 10,000 shrunk pixels).
TEST(RenderAgainstBothPeers, KnockoutGroupsOfManyTextsAndGroupsOnALargePageKnockOutEachOne) {
  kel_test::TempFolder dir;
  for (const bool text : {true, false}) {
    SCOPED_TRACE(text ? "300 texts" : "300 nested groups");
    EXPECT_LT(differsFromPeersAtAFifth(dir.Path(), knockoutManyPage(300, text), !text), 50);
  }
}

// Objects that really cover more than the bound still cut the page short: 300 texts whose
// glyphs at 2,500 points each cover the 2,000-point page, beside the same texts at 200.
TEST(RenderLimits, KnockoutTextsCoveringMoreThanTheBoundCutThePageShort) {
  for (const int size : {200, 2500}) {
    SCOPED_TRACE(size);
    std::string pdf = knockoutManyPage(300, true, size);
    Fonts fonts;
    CLectio reader(fonts.p.get());
    ASSERT_TRUE(
        reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())));
    std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, 100, 100));
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(reader.GetPageCutShort(),
              size > 2000 ? "Too many knockouts on one page - later objects drawn over what "
                            "lies below them"
                          : "");
  }
}

// A path filled and stroked by one operator under a soft mask is one object: the stroke
// replaces the fill under it, and the two go through the mask once (so where they meet the
// stroke alone shows, not the fill through it).
TEST(RenderAgainstBothPeers, AFillAndStrokeUnderASoftMaskKnockTheFillOutUnderTheStroke) {
  auto masked = [](const std::string& paint) {
    return page(
        "0.8 0.9 0.8 rg 0 60 200 80 re f q /S gs 1 0 0 rg 0 0 1 RG 12 w 40 40 120 120 "
        "re " +
            paint + " Q",
        "/ExtGState << /S 5 0 R >>",
        {"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >>",
         streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                      "/Transparency /CS /DeviceRGB >>",
                      "0.5 g 0 0 200 200 re f")});
  };
  // Drawn apart, each page differs from both peers by 2,700 pixels where the two meet.
  expectPeersAgree(
      {{"B", masked("B")}, {"B*", masked("B*")}, {"b", masked("b")}, {"b*", masked("b*")}}, 800);
}

// A Q that finds nothing saved inside a form or a Type 3 glyph procedure restores nothing:
// the page's clip around it still holds the blue band drawn after it to its left half.
TEST(RenderAgainstBothPeers, AnUnmatchedRestoreInNestedContentKeepsThePagesClip) {
  const std::string band = "0 0 1 rg 0 90 200 20 re f Q";
  expectPeersAgree(
      {
          {"a form",
           page("q 0 0 100 200 re W n /F1 Do " + band, "/XObject << /F1 5 0 R >>",
                {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", "Q")})},
          {"a form restoring twice after its own save",
           page("q 0 0 100 200 re W n q /F1 Do Q " + band, "/XObject << /F1 5 0 R >>",
                {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200]", "q Q Q Q")})},
          {"a Type 3 glyph",
           page("q 0 0 100 200 re W n BT /T3 20 Tf 10 10 Td (a) Tj ET " + band,
                "/Font << /T3 5 0 R >>",
                {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                 "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                 "/FirstChar 97 /LastChar 97 /Widths [1] /Resources << >> >>",
                 streamObject("", "1 0 d0 Q")})},
      },
      // The band past the clip is 2,000 pixels.
      200);
}

// A glyph procedure that sets a font of its own resources and leaves saves open: the
// squares are drawn, and the text after them in the page's font (the saves' fonts were
// once read after the procedure's resources were freed).
TEST(RenderAgainstBothPeers, Type3GlyphsLeavingSavesOpenOverTheirOwnFontsDraw) {
  auto glyphPage = [](const std::string& procedure) {
    return page(
        "BT /T3 60 Tf 20 70 Td (aa) Tj /F1 30 Tf 20 20 Td (H) Tj ET 0 0 1 rg "
        "0 150 200 50 re f",
        "/Font << /T3 5 0 R /F1 7 0 R >>",
        {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 "
         "0 0.001 0 0] /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding "
         "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] "
         "/Resources << /Font << /G 7 0 R >> >> >>",
         streamObject("", "1000 0 0 0 1000 1000 d1 " + procedure),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  };
  expectPeersAgree(
      {
          {"a save left open after the font", glyphPage("/G 12 Tf q 0 0 1000 1000 re f")},
          {"two saves, the font between them", glyphPage("q /G 12 Tf q 0 0 1000 1000 re f")},
          {"two saves left open after the font", glyphPage("/G 12 Tf q q 0 0 1000 1000 re f")},
      },
      // The two squares are 7,200 pixels, the band 10,000; the peers differ in edges.
      300);
}

// Glyphs whose procedures fill outline paths (one behind a filter, one not), shown many times
// in two colours, sizes and places from one font; the procedures are read once a page and run
// again for each glyph. It must give the page where every use has its own font and its own
// copies of the procedures.
TEST(RenderText, Type3OutlineGlyphsShownAgainMatchTheirOwnProcedures) {
  const std::string ring =
      "600 0 0 0 600 700 d1 300 0 m 465 0 600 157 600 350 c 600 543 465 700 300 700 c 135 700 "
      "0 543 0 350 c 0 157 135 0 300 0 c h 300 150 m 200 150 150 250 150 350 c 150 450 200 550 "
      "300 550 c 400 550 450 450 450 350 c 450 250 400 150 300 150 c h f*";
  std::string hex;
  for (unsigned char c : ring) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", c);
    hex += digits;
  }
  const std::string box = "700 0 0 0 600 700 d1 0 0 600 700 re 100 100 400 500 re f*";
  auto font = [](int a, int b) {
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 "
           "0.001 0 0] /CharProcs << /a " + std::to_string(a) + " 0 R /b " + std::to_string(b) +
           " 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> /FirstChar 97 "
           "/LastChar 98 /Widths [650 700] >>";
  };
  // Objects from 5: the shared font and its two procedures, then a font and two procedures
  // for each use.
  std::vector<std::string> objects = {font(6, 7), streamObject("/Filter /ASCIIHexDecode", hex + ">"),
                                      streamObject("", box)};
  std::string shared, own, fontNames = "/S 5 0 R ";
  int use = 0;
  for (int line = 0; line < 6; ++line)
    for (int k = 0; k < 10; ++k, ++use) {
      const char glyph = (k * 7 + line) % 3 ? 'a' : 'b';
      const std::string show = std::string(line % 3 ? "0 g" : "1 0 0 rg") + " BT % " +
                               std::to_string(line % 2 ? 9 : 13) + " Tf " +
                               std::to_string(5.3 + k * 18.7) + " " +
                               std::to_string(180.6 - line * 30.2) + " Td (" + glyph + ") Tj ET ";
      const int first = 8 + 3 * use;
      objects.push_back(font(first + 1, first + 2));
      objects.push_back(streamObject("/Filter /ASCIIHexDecode", hex + ">"));
      objects.push_back(streamObject("", box));
      const std::string name = "/U" + std::to_string(use);
      fontNames += name + " " + std::to_string(first) + " 0 R ";
      std::string one = show, mine = show;
      one.replace(one.find('%'), 1, "/S");
      mine.replace(mine.find('%'), 1, name);
      shared += one;
      own += mine;
    }
  const std::string resources = "/Font << " + fontNames + ">>";
  const std::vector<uint8_t> again = ourPixels(page(shared, resources, objects));
  const std::vector<uint8_t> each = ourPixels(page(own, resources, objects));
  ASSERT_EQ(again.size(), size_t(kSide) * kSide * 4);
  ASSERT_EQ(each.size(), again.size());
  int dark = 0, differing = 0;
  for (size_t i = 0; i < again.size(); i += 4) {
    dark += again[i + 1] < 128;
    differing += std::memcmp(&again[i], &each[i], 4) != 0;
  }
  EXPECT_GT(dark, 1000);
  EXPECT_EQ(differing, 0);
}

// The path of an outline glyph of glyph space (600 x 700): a ring and its counter.
const char kRingPath[] =
    "300 0 m 465 0 600 157 600 350 c 600 543 465 700 300 700 c 135 700 0 543 0 350 c 0 157 "
    "135 0 300 0 c h 300 150 m 200 150 150 250 150 350 c 150 450 200 550 300 550 c 400 550 "
    "450 450 450 350 c 450 250 400 150 300 150 c h ";

// A page showing glyph `a` of a Type 3 font (object 5) whose procedure (object 6) is
// `procedure`, `uses` times at places a fraction of a pixel apart, in two sizes, inside
// `before` ... `after`; `resources` are the page's besides the font.
std::string outlineGlyphText(int uses) {
  std::string text;
  for (int k = 0; k < uses; ++k) {
    char show[96];
    std::snprintf(show, sizeof show, "BT /A %d Tf %.3f %.3f Td (a) Tj ET ", k / 8 % 2 ? 11 : 17,
                  4.3 + (k % 8) * 23.37, 178.1 - (k / 8) * 26.6);
    text += show;
  }
  return text;
}

std::string outlineGlyphPage(const std::string& procedure, int uses, const std::string& before = "",
                             const std::string& after = "", const std::string& resources = "",
                             const std::vector<std::string>& more = {}) {
  const std::string text = uses > 0 ? outlineGlyphText(uses) : "";
  std::vector<std::string> objects = {
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 "
      "0] /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
      "/FirstChar 97 /LastChar 97 /Widths [650] >>",
      streamObject("", procedure)};
  objects.insert(objects.end(), more.begin(), more.end());
  return page("0 g " + before + text + after, "/Font << /A 5 0 R >> " + resources, objects);
}

// Glyphs whose procedures only fill are filled from shapes the renderer keeps at device size,
// each placed at the nearest quarter pixel: they must match the same procedures drawn afresh
// (as colour glyphs, d0, that set the same black), and be as near mutool's picture.
TEST(RenderText, Type3OutlineGlyphsFromKeptShapesMatchTheirProceduresDrawnAfresh) {
  const std::string ring = kRingPath;
  const struct Row {
    const char* name;
    std::string paths;
  } rows[] = {
      {"a ring filled even-odd", ring + "f*"},
      {"a ring filled nonzero", ring + "f"},
      {"a stem, then a ring moved and scaled under a save",
       "500 0 100 700 re f q 0.5 0 0 0.6 20 100 cm " + ring + "f* Q"},
  };
  kel_test::TempFolder dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string kept = outlineGlyphPage("650 0 0 0 600 700 d1 " + row.paths, 48);
    const std::string afresh = outlineGlyphPage("650 0 d0 0 g " + row.paths, 48);
    const std::vector<uint8_t> a = ourPixels(kept), b = ourPixels(afresh);
    ASSERT_EQ(a.size(), size_t(kSide) * kSide * 4);
    ASSERT_EQ(b.size(), a.size());
    int dark = 0, worst = 0, shrunkDiffering = 0;
    double sum = 0, edges = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
      dark += a[i + 1] < 128;
      const int d = std::abs(int(a[i + 1]) - int(b[i + 1]));
      worst = std::max(worst, d);
      sum += d;
      edges += b[i + 1] > 0 && b[i + 1] < 255;
    }
    // The pixel tests' measure: blocks of 4 x 4 pixels that differ by more than 10 %.
    for (int by = 0; by < kSide; by += 4)
      for (int bx = 0; bx < kSide; bx += 4) {
        int block = 0;
        for (int y = by; y < by + 4; ++y)
          for (int x = bx; x < bx + 4; ++x) {
            const size_t i = (size_t(y) * kSide + size_t(x)) * 4 + 1;
            block += int(a[i]) - int(b[i]);
          }
        shrunkDiffering += std::abs(block) > 16 * 26;
      }
    EXPECT_GT(dark, 1000);
    EXPECT_EQ(shrunkDiffering, 0);
    // A quarter-pixel place moves an edge by at most an eighth of a pixel each way: an edge
    // pixel's coverage by about a sixteenth of it, on the mean.
    EXPECT_LE(worst, 64);
    EXPECT_LT(sum, edges * 255 / 16);
    const double keptFromMutool = differsFromJudge(dir.Path(), kept, false);
    const double afreshFromMutool = differsFromJudge(dir.Path(), afresh, false);
    EXPECT_LE(keptFromMutool, afreshFromMutool + 0.5);
    EXPECT_LT(keptFromMutool, 2.0);
  }
}

void collectReport(void* data, ErrorCategory, int, const char* message);

// Runs of glyph procedures while the page is drawn, counted by a report each run makes (an
// operator short of operands, which is then skipped).
int glyphProcedureRuns(const std::string& pdf) {
  Fonts fonts;
  CLectio reader(fonts.p.get());
  std::string bytes = pdf;
  if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                             unsigned(bytes.size())))
    return -1;
  std::vector<std::string> reports;
  setErrorCallback(collectReport, &reports);
  globalSettings->setErrQuiet(0);
  std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, kSide, kSide));
  globalSettings->setErrQuiet(1);
  setErrorCallback(nullptr, nullptr);
  return int(std::count_if(reports.begin(), reports.end(), [](const std::string& r) {
    return r.find("Too few (1) args to 'm'") != std::string::npos;
  }));
}

// A glyph whose procedure only fills runs it once a page and is filled from its shapes after;
// one that does anything else, or is shown where kept shapes cannot paint as its fills would,
// runs it every time.
TEST(RenderText, Type3GlyphsThatOnlyFillRunTheirProceduresOnceAPage) {
  const std::string fills = std::string("1 m ") + kRingPath + "f*";
  const std::string d1 = "650 0 0 0 600 700 d1 ";
  constexpr int kUses = 24;
  const std::string knockout =
      streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /Font << /A "
                   "5 0 R >> >> /Group << /S /Transparency /K true >>",
                   "0 g " + outlineGlyphText(kUses));
  const struct Row {
    const char* name;
    std::string pdf;
    int runs;
  } rows[] = {
      {"fills only", outlineGlyphPage(d1 + fills, kUses), 1},
      {"fills under a matrix", outlineGlyphPage(d1 + "q 1 0 0 1 10 0 cm " + fills + " Q", kUses),
       1},
      {"a clip first", outlineGlyphPage(d1 + "0 0 300 700 re W n " + fills, kUses), kUses},
      {"a stroke after", outlineGlyphPage(d1 + fills + " 0 0 m 600 700 l S", kUses), kUses},
      {"a colour glyph", outlineGlyphPage("650 0 d0 " + fills, kUses), kUses},
      {"text filled and stroked", outlineGlyphPage(d1 + fills, kUses, "2 Tr "), kUses},
      {"half transparent", outlineGlyphPage(d1 + fills, kUses, "/H gs ", "", "/ExtGState << /H << /ca 0.5 >> >>"), kUses},
      {"a blend mode", outlineGlyphPage(d1 + fills, kUses, "/M gs ", "", "/ExtGState << /M << /BM /Multiply >> >>"), kUses},
      {"under a soft mask",
       outlineGlyphPage(d1 + fills, kUses, "/S gs ", "",
                        "/ExtGState << /S << /SMask << /S /Luminosity /G 7 0 R >> >> >>",
                        {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                                      "/Group << /S /Transparency /CS /DeviceGray >>",
                                      "0.8 g 0 0 200 200 re f")}),
       kUses},
      {"in a knockout group",
       outlineGlyphPage(d1 + fills, 0, "/K Do ", "", "/XObject << /K 7 0 R >>", {knockout}), kUses},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(glyphProcedureRuns(row.pdf), row.runs);
  }
}

// Each text object ended in a clip mode narrows the clip by its glyphs: two objects of one
// save level intersect (words apart leave nothing to paint), they are not joined.
TEST(RenderAgainstBothPeers, TextClipsOfSeparateTextObjectsIntersect) {
  auto clipped = [](const std::string& first, const std::string& second) {
    return page("q BT 7 Tr /F1 60 Tf " + first + " Tj ET BT 7 Tr /F1 60 Tf " + second +
                    " Tj ET 1 0 0 rg 0 0 200 200 re f Q",
                "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >>");
  };
  expectPeersAgree(
      {
          {"words apart", clipped("10 120 Td (AAA)", "10 20 Td (BBB)")},
          {"one word twice, shifted by part of a letter",
           clipped("10 80 Td (HHH)", "25 80 Td (HHH)")},
      },
      // The peers differ by 240 pixels of glyph edges.
      600);
}

// A page showing `text` in a Type 3 font in `colour`, then filling `area` red. Its glyphs:
// a, a filled square; b, a stroked one; c, a coloured (d0) triangle filled green and stroked
// blue by B; d, an 8 x 8 image mask of a ring around an X. P0 is a tiling pattern of red and
// blue stripes.
std::string type3ClipPage(const std::string& colour, const std::string& text,
                          const std::string& area) {
  return page("q " + colour + " rg " + text + " 1 0 0 rg " + area + " re f Q",
              "/Font << /T3 5 0 R >> /Pattern << /P0 10 0 R >>",
              {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 "
               "0 0.001 0 0] /CharProcs << /a 6 0 R /b 7 0 R /c 8 0 R /d 9 0 R >> /Encoding "
               "<< /Type /Encoding /Differences [97 /a /b /c /d] >> /FirstChar 97 /LastChar 100 "
               "/Widths [1000 1000 1000 1000] /Resources << >> >>",
               streamObject("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"),
               streamObject("", "1000 0 0 0 1000 1000 d1 200 w 200 200 600 600 re S"),
               streamObject("",
                            "1000 0 d0 0 1 0 rg 0 0 1 RG 100 w 100 100 m 900 100 l "
                            "500 900 l h B"),
               streamObject("",
                            "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm BI /IM true "
                            "/W 8 /H 8 /BPC 1 /D [1 0] /F /AHx ID 3C4299A5A599423C> EI Q"),
               streamObject("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox "
                            "[0 0 10 10] /XStep 10 /YStep 10 /Resources << >>",
                            "1 0 0 rg 0 0 5 10 re f 0 0 1 rg 5 0 5 10 re f")});
}

// Type 3 glyphs shown in a clip mode narrow the clip by what their procedures fill or
// stroke. (Ghostscript also paints them in mode 7: here the text is red and inside the red
// fill, so that does not show.)
TEST(RenderAgainstBothPeers, Type3GlyphsInClipModesJoinTheTextClip) {
  auto clipped = [](const std::string& text) {
    return type3ClipPage("1 0 0", text, "0 0 200 200");
  };
  expectPeersAgree(
      {
          {"a filled square, mode 7", clipped("BT 7 Tr /T3 60 Tf 20 70 Td (a) Tj ET")},
          {"filled squares, mode 4", clipped("BT 4 Tr /T3 60 Tf 20 70 Td (aa) Tj ET")},
          {"a stroked square, mode 7", clipped("BT 7 Tr /T3 60 Tf 20 70 Td (b) Tj ET")},
          {"a stroked square, mode 6", clipped("BT 6 Tr /T3 60 Tf 20 70 Td (b) Tj ET")},
      },
      // The red page without the clip is 40,000 pixels; the peers differ by 180 in edges.
      300);
}

// In mode 7 a Type 3 glyph paints nothing, and each text object's glyphs narrow the clip
// apart. Judged by mutool only: ghostscript paints such glyphs in the text's colour.
TEST(RenderAgainstMutool, Type3GlyphsInModeSevenOnlyClip) {
  kel_test::TempFolder dir;
  const struct {
    const char* name;
    std::string pdf;
  } cases[] = {
      {"a blue square over the red lower half",
       type3ClipPage("0 0 1", "BT 7 Tr /T3 60 Tf 20 70 Td (a) Tj ET", "0 0 200 100")},
      {"two text objects overlapping by a ninth",
       type3ClipPage("0 0 1",
                     "BT 7 Tr /T3 60 Tf 20 20 Td (a) Tj ET BT 7 Tr /T3 60 Tf 50 50 Td (a) Tj ET",
                     "0 0 200 200")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(differsFromBothPeers(dir.Path(), c.pdf, false), 100);
  }
}

// A coloured (d0) glyph paints with its own colours in clip modes as in any other: both
// peers paint the green and blue triangle. It adds no shape to the clip, so the text object
// clips to nothing: ghostscript paints nothing after it (mutool leaves the page unclipped).
TEST(RenderAgainstBothPeers, ColouredType3GlyphsInClipModesPaint) {
  expectPeersAgree(
      {
          {"filled and stroked, mode 7",
           type3ClipPage("1 0 0", "BT 7 Tr /T3 80 Tf 20 60 Td (c) Tj ET", "0 0 0 0")},
          {"filled and stroked, mode 4",
           type3ClipPage("1 0 0", "BT 4 Tr /T3 80 Tf 20 60 Td (c) Tj ET", "0 0 0 0")},
      },
      // The triangle is about 3,000 pixels; the peers differ by 256 in edges.
      300);
  kel_test::TempFolder dir;
  EXPECT_LT(
      differsFromJudge(
          dir.Path(), type3ClipPage("1 0 0", "BT 7 Tr /T3 80 Tf 20 60 Td (c) Tj ET", "0 0 100 200"),
          true),
      1.0);
}

// A coloured glyph shown in a clip mode paints through the clip in force when it is shown,
// in every clip mode: a clip set just before the text cuts the triangle at x = 60, and one
// that a restore dropped after painting through it (a form's box, a clip of q ... Q) no
// longer cuts it.
TEST(RenderAgainstBothPeers, ColouredType3GlyphsPaintThroughTheClipInForce) {
  // Each clip by name, then the content setting it.
  const std::pair<std::string, std::string> clips[] = {
      {"a clip set before the text", "0 0 60 200 re W n"},
      {"a clip dropped before the text", "q 0 0 10 10 re W n 0 g 0 0 5 5 re f Q"},
  };
  std::vector<std::string> names;
  std::vector<NamedPage> pages;
  for (const auto& [name, before] : clips)
    for (const char* mode : {"4", "5", "6", "7"}) {
      names.push_back(name + ", mode " + mode);
      const std::string text = before + " BT " + mode + " Tr /T3 80 Tf 20 60 Td (c) Tj ET";
      pages.push_back({nullptr, type3ClipPage("1 0 0", text, "0 0 0 0")});
    }
  for (size_t i = 0; i < pages.size(); ++i) pages[i].name = names[i].c_str();
  // The triangle is about 3,000 pixels, a third of it past x = 60; the peers differ by 256
  // in edges.
  expectPeersAgree(pages, 300);
}

// An uncoloured (d1) glyph is a shape painted in the text's colour: in the modes that only
// fill (0 and 4), what its procedure strokes takes the blue fill colour too, not the red
// stroke colour.
TEST(RenderAgainstBothPeers, StrokesOfUncolouredType3GlyphsTakeTheFillColourOfFilledText) {
  std::vector<NamedPage> pages;  // each named by its mode
  for (const char* mode : {"0", "4"}) {
    const std::string text =
        std::string("1 0 0 RG BT ") + mode + " Tr /T3 60 Tf 20 70 Td (b) Tj ET";
    pages.push_back({mode, type3ClipPage("0 0 1", text, "0 0 0 0")});
  }
  // The stroked square is about 1,700 pixels.
  expectPeersAgree(pages, 300);
}

// A colourant named None marks nothing, whatever its alternate and tint transform give
// (here black): fills, strokes, text filled and stroked, a shading by sh and as a pattern,
// and pictures, in a Separation and in a DeviceN space. Judged by ghostscript (mutool
// paints the alternate's colour), but for the shadings and the DeviceN space, which
// ghostscript paints.
// Text in mode 7 still clips what follows to its glyphs.
TEST(RenderAgainstGhostscript, PaintingInAColourantNamedNoneMarksNothing) {
  const std::string black = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0] /N 1 >>";
  const std::string none = "[/Separation /None /DeviceGray " + black + "]";
  const std::string resources =
      "/ColorSpace << /N " + none +
      " /D [/DeviceN [/None /None] /DeviceGray 5 0 R] >> /Font << /F 6 0 R >> /Shading << "
      "/S 7 0 R >> /Pattern << /P 8 0 R >> /XObject << /I 9 0 R /J 10 0 R >>";
  const std::vector<std::string> objects = {
      streamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop pop 0 }"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
      "<< /ShadingType 2 /ColorSpace " + none + " /Coords [0 0 200 0] /Function " + black +
          " /Extend [true true] >>",
      "<< /PatternType 2 /Shading 7 0 R >>",
      streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace " + none +
                       " /BitsPerComponent 8",
                   std::string("\xff\x80", 2)),
      streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace [/Indexed " +
                       none + " 1 <00FF>] /BitsPerComponent 8",
                   std::string("\x00\x01", 2))};
  const struct {
    const char* name;
    std::string content;
    bool judged;
  } cases[] = {
      {"a fill and a stroke", "/N cs /N CS 1 scn 1 SCN 8 w 20 20 160 60 re B", true},
      {"a fill of two colourants", "/D cs 1 1 scn 20 20 160 160 re f", false},
      {"text filled and stroked", "/N cs /N CS 1 scn 1 SCN BT 2 Tr /F 60 Tf 10 80 Td (Abc) Tj ET",
       true},
      {"a shading", "q 20 20 160 160 re W n /S sh Q", false},
      {"a shading pattern", "/Pattern cs /P scn 20 20 160 160 re f", false},
      {"a picture", "q 160 0 0 80 20 20 cm /I Do Q", true},
      {"a picture in a palette of the colourant", "q 160 0 0 80 20 20 cm /J Do Q", true},
      {"a picture written inline",
       "q 160 0 0 80 20 100 cm BI /W 2 /H 1 /CS /N /BPC 8 /F /AHx ID FF80> EI Q", true},
  };
  kel_test::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = page(c.content, resources, objects);
    EXPECT_EQ(darkPixels(pdf), 0);
    if (c.judged) {
      EXPECT_LT(differsFromJudge(dir.Path(), pdf, true), 0.5);
    }
  }
  const std::string clipped = page(
      "/N cs 1 scn BT 7 Tr /F 120 Tf 10 60 Td (H) Tj ET 0 g 0 0 200 200 re f", resources, objects);
  EXPECT_GT(darkPixels(clipped), 2000);
  EXPECT_LT(differsFromJudge(dir.Path(), clipped, true), 1.0);
}

// Mesh shadings in spaces whose colours turn into RGB through a tint transform blend the
// corners' components and transform each point, not the corners' RGB: a tint transform that
// steps from blue to red at the middle draws two flat halves with a sharp edge between, not
// a purple blend. A Coons patch in a DeviceN space and a triangle in a Separation space,
// judged by ghostscript (mutool blends a triangle's RGB and softens the patch's edge).
TEST(RenderAgainstGhostscript, MeshesInTintedSpacesBlendTheirComponents) {
  auto bytes = [](std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
  };
  const std::string patch =
      bytes({0,   20, 20,  20, 73,  20, 126, 20, 180, 73,  180, 126, 180, 180, 180, 180, 126,
             180, 73, 180, 20, 126, 20, 73,  20, 0,   255, 255, 0,   255, 0,   0,   255});
  const std::string coons =
      page("/S sh", "/Shading << /S 5 0 R >>",
           {streamObject("/ShadingType 6 /ColorSpace [/DeviceN [/A /B] /DeviceRGB 6 0 R] "
                         "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 "
                         "255 0 1 0 1]",
                         patch),
            streamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                         "{ gt { 1 0 0 } { 0 0 1 } ifelse }")});
  const std::string triangle =
      page("/S sh", "/Shading << /S 5 0 R >>",
           {streamObject("/ShadingType 4 /ColorSpace [/Separation /Spot /DeviceRGB 6 0 R] "
                         "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 "
                         "255 0 1]",
                         bytes({0, 10, 10, 0, 0, 190, 10, 255, 0, 100, 190, 255})),
            streamObject("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                         "{ 0.5 gt { 1 0 0 } { 0 0 1 } ifelse }")});
  kel_test::TempFolder dir;
  // The shapes' edges leave up to 8 %; blending the corners' RGB, 30 % and more.
  EXPECT_LT(differsFromJudge(dir.Path(), coons, true), 12.0);
  EXPECT_LT(differsFromJudge(dir.Path(), triangle, true), 12.0);
}

// A DeviceN picture drawn far smaller than its samples takes the colours of its samples,
// averaged: a tint transform that is not linear (steps, products, a sampled grid) maps the
// mean of two samples to a colour neither has. Each checkerboard's two samples are white;
// their mean is black.
TEST(RenderAgainstBothPeers, SmallDeviceNPicturesAverageTheColoursOfTheirSamples) {
  constexpr int kSamples = 240;  // drawn on 60 x 60 pixels
  // A sampled tint of `inks` inputs, three samples each: white but black at the middle.
  auto middleBlack = [](int inks) {
    std::string samples(size_t(std::pow(3, inks)), '\xff'), domain, size;
    size_t middle = 0;
    for (int i = 0; i < inks; ++i) middle = middle * 3 + 1, domain += "0 1 ", size += "3 ";
    samples[middle] = '\0';
    return streamObject("/FunctionType 0 /Domain [" + domain + "] /Range [0 1] /Size [" + size +
                            "] /BitsPerSample 8",
                        samples);
  };
  auto calculator = [](const std::string& program) {
    return streamObject("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1]", program);
  };
  const struct {
    const char* name;
    int inks;
    std::string tint;
    std::string odd, even;  // the checkerboard's two samples
  } cases[] = {
      {"steps", 3, calculator("{ pop sub abs 0.5 gt { 1 } { 0 } ifelse }"),
       std::string("\xff\0\0", 3), std::string("\0\xff\0", 3)},
      {"products", 3, calculator("{ mul mul 8 mul 1 exch sub }"), std::string("\xff\xff\0", 3),
       std::string("\0\xff\xff", 3)},
      {"a sampled grid of three inks", 3, middleBlack(3), std::string("\xff\0\0", 3),
       std::string("\0\xff\xff", 3)},
      {"a sampled grid of eight inks", 8, middleBlack(8), std::string(8, '\xff'),
       std::string(8, '\0')},
  };
  std::vector<NamedPage> pages;
  for (const auto& c : cases) {
    std::string samples, names;
    for (int y = 0; y < kSamples; ++y)
      for (int x = 0; x < kSamples; ++x) samples += (x + y) % 2 ? c.odd : c.even;
    for (int i = 0; i < c.inks; ++i) names += "/I" + std::to_string(i) + " ";
    const std::string picture = streamObject(
        "/Type /XObject /Subtype /Image /Width 240 /Height 240 /BitsPerComponent 8 "
        "/ColorSpace [/DeviceN [" +
            names + "] /DeviceGray 6 0 R]",
        samples);
    pages.push_back({c.name, page("q 60 0 0 60 20 20 cm /I Do Q", "/XObject << /I 5 0 R >>",
                                  {picture, c.tint})});
    EXPECT_EQ(darkPixels(pages.back().pdf), 0) << c.name;
  }
  expectPeersAgree(pages, 40);
}

// Type 3 glyphs in a pattern colour show the pattern through their shapes: as text filled
// with the pattern (the text clipped to its glyphs, then filled), and in mode 7 with a
// pattern fill after it. A mask's pattern fill inside the glyph is left out up to the
// restore that ends it, not only up to the restore of the pattern's first cell; a glyph's
// fill adds its shape to the clip rather than filling the pattern itself.
TEST(RenderAgainstBothPeers, PatternColouredType3GlyphsShowThePatternThroughTheirShapes) {
  expectPeersAgree(
      {
          {"filled squares, pattern-filled text",
           type3ClipPage("0 0 1", "/Pattern cs /P0 scn BT /T3 60 Tf 20 60 Td (aa) Tj ET",
                         "0 0 0 0")},
          {"pattern-filled text",
           type3ClipPage("0 0 1", "/Pattern cs /P0 scn BT /T3 80 Tf 20 60 Td (dd) Tj ET",
                         "0 0 0 0")},
          {"mode 7, then the pattern",
           type3ClipPage("0 0 1",
                         "/Pattern cs /P0 scn BT 7 Tr /T3 80 Tf 20 60 Td (dd) Tj ET "
                         "0 0 200 200 re f",
                         "0 0 0 0")},
      },
      100);
}

// An image mask in a pattern colour shows the pattern through its painted samples: a
// ring-shaped mask as an XObject and inline, filled with a tiling pattern and with an axial
// shading pattern, upright and turned, with red drawn below it that must show in the hole.
TEST(RenderAgainstBothPeers, ImageMasksFilledWithPatternsShowThePatternThroughTheirSamples) {
  // Eight rows of eight samples, 0 where the mask paints: a frame, a gap, a smaller frame.
  const std::string ring("\x00\x7e\x42\x5a\x5a\x42\x7e\x00", 8);
  const std::string maskDict = "/Width 8 /Height 8 /ImageMask true";
  auto maskPage = [&](const std::string& place, const std::string& pattern, bool inlineMask) {
    const std::string mask =
        inlineMask ? "BI /W 8 /H 8 /IM true ID\n" + ring + "\nEI" : std::string("/M Do");
    return page("1 0 0 rg 90 90 20 20 re f /Pattern cs /P scn q " + place + " cm " + mask + " Q",
                "/XObject << /M 5 0 R >> /Pattern << /P 6 0 R >>",
                {streamObject("/Type /XObject /Subtype /Image " + maskDict, ring), pattern});
  };
  const std::string tiling = streamObject(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
      "/YStep 10 /Resources << >>",
      "0 0.6 0 rg 0 0 5 5 re f 0 0 1 rg 5 5 5 5 re f");
  const std::string shading =
      "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.6 0] /C1 [0 0 1] /N 1 >> "
      "/Extend [true true] >> >>";
  const std::string upright = "160 0 0 160 20 20", turned = "100 60 -60 100 90 10";
  expectPeersAgree(
      {
          {"tiling pattern", maskPage(upright, tiling, false)},
          {"tiling pattern, inline mask", maskPage(upright, tiling, true)},
          {"shading pattern", maskPage(upright, shading, false)},
      },
      // In one flat colour about 18,000 pixels differ.
      300);
  expectPeersAgree(
      {
          {"shading pattern, inline mask, turned", maskPage(turned, shading, true)},
          {"tiling pattern, turned", maskPage(turned, tiling, false)},
      },
      // The peers lay the turned mask's edges on whole pixels, the clip has antialiased
      // edges: about 1,000 edge pixels differ (and 200 between the peers).
      2000);
}

// An image's Interpolate flag blends its enlarged samples between their centres, as both
// peers draw it: grey and colour images, one bit deep, inline (/I), and through a soft mask
// and stencil masks, whose own samples keep their square edges. (Both peers leave image
// masks and, ghostscript, turned images hard-edged.) The samples a colour key hides lend
// their colour to no blend: white samples among hidden black ones leave the white page white
// (the peers differ at the edges of coloured ones: ghostscript keeps keyed images square).
TEST(RenderAgainstBothPeers, InterpolatedImagesBlendTheirEnlargedSamples) {
  std::string checker, colours;
  for (int i = 0; i < 16; ++i) checker += char((i / 4 + i) % 2 ? 255 : 0);
  for (int i = 0; i < 3; ++i)
    colours += std::string("\x00\x00\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff", 12);
  auto image = [](const std::string& dict, const std::string& samples) {
    return streamObject(
        "/Type /XObject /Subtype /Image /BitsPerComponent 8 /Interpolate true " + dict, samples);
  };
  const std::string grey = "/Width 4 /Height 4 /ColorSpace /DeviceGray ";
  auto drawn = [](const std::string& place, const std::vector<std::string>& objects) {
    return page("q " + place + " cm /A Do Q", "/XObject << /A 5 0 R >>", objects);
  };
  const std::string square = "160 0 0 160 20 20";
  expectPeersAgree(
      {
          {"grey", drawn(square, {image(grey, checker)})},
          {"colour", drawn("160 0 0 80 20 60",
                           {image("/Width 4 /Height 3 /ColorSpace /DeviceRGB", colours)})},
          {"one bit", drawn("120 0 0 120 40 40",
                            {streamObject("/Type /XObject /Subtype /Image /Interpolate true " +
                                              grey + "/BitsPerComponent 1",
                                          std::string("\xa0\x50\xa0\x50", 4))})},
          {"inline",
           page("q " + square + " cm BI /W 4 /H 4 /CS /G /BPC 8 /I true ID\n" + checker + "\nEI Q",
                "")},
          {"colour key", drawn(square, {image(grey + "/Mask [0 0]", checker)})},
          {"soft mask", drawn(square, {image(grey + "/SMask 6 0 R", checker),
                                       streamObject("/Type /XObject /Subtype /Image " + grey +
                                                        "/BitsPerComponent 8",
                                                    std::string("\xff\xff\x80\x00\xff\xff\x80\x00"
                                                                "\xff\xff\x80\x00\xff\xff\x80\x00",
                                                                16))})},
          {"stencil mask",
           drawn(square,
                 {image(grey + "/Mask 6 0 R", checker),
                  streamObject("/Type /XObject /Subtype /Image /Width 4 /Height 4 /ImageMask true",
                               std::string("\x30\x30\x00\x00", 4))})},
          // Combined on a grid of 12 x 4 samples, whose colours are blended between the
          // image's samples.
          {"stencil mask of another grid",
           drawn(square,
                 {image(grey + "/Mask 6 0 R", checker),
                  streamObject("/Type /XObject /Subtype /Image /Width 3 /Height 2 /ImageMask true",
                               std::string("\x40\x00", 2))})},
      },
      // With square samples 7,000 to 17,000 pixels differ; the peers differ by up to 400.
      1000);
}

// The samples an image-mask glyph paints join the text clip in clip modes (mode 7 paints
// nothing): one glyph, two in mode 4 (painted blue, then clipped red inside the lower half),
// a mask glyph beside a filled one in one object, and a mask under a skewed text matrix
// (judged shrunk, as mutool lays a mask's edges on whole pixels). Judged by mutool only:
// ghostscript paints such glyphs and clips to nothing.
TEST(RenderAgainstMutool, ImageMaskType3GlyphsInClipModesJoinTheTextClip) {
  kel_test::TempFolder dir;
  const struct {
    const char* name;
    std::string pdf;
  } cases[] = {
      {"a ring, mode 7",
       type3ClipPage("0 0 1", "BT 7 Tr /T3 80 Tf 20 60 Td (d) Tj ET", "0 0 200 200")},
      {"two rings, mode 4",
       type3ClipPage("0 0 1", "BT 4 Tr /T3 80 Tf 20 60 Td (dd) Tj ET", "0 0 200 100")},
      {"a ring and a square in one object",
       type3ClipPage("0 0 1", "BT 7 Tr /T3 80 Tf 20 60 Td (da) Tj ET", "0 0 200 200")},
      {"a skewed ring",
       type3ClipPage("0 0 1", "BT 7 Tr /T3 80 Tf 1 0.3 0.2 1 30 40 Tm (d) Tj ET", "0 0 200 200")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(differsFromJudge(dir.Path(), c.pdf, false), 1.0);
  }
}

// Pictures of 400 x 400 samples drawn 80 points wide (a fifth of a pixel a sample) in blocks
// of 40 samples; a third of the blocks alternate sample by sample, so the picture agrees
// with mutool only where boxes of samples are averaged, not where single samples are picked.
// (Ghostscript picks single samples: it is no judge here.)
std::string largePicture(int channels, int bits, const std::function<int(int, int, int)>& value) {
  const int side = 400, rowBytes = (side * channels * bits + 7) / 8;
  std::string data(size_t(rowBytes) * side, '\0');
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int c = 0; c < channels; ++c) {
        const int v = value(x, y, c);
        if (bits == 8) {
          data[size_t(y * rowBytes + x * channels + c)] = char(v);
        } else if (v) {
          data[size_t(y * rowBytes + x / 8)] |= char(0x80 >> (x % 8));
        }
      }
  return data;
}

int blockValue(int x, int y, int c) {
  const int bx = x / 40, by = y / 40;
  const int base = c == 0 ? bx * 25 : c == 1 ? by * 25 : ((bx + by) % 2) * 200;
  if ((bx + by) % 3) return base;
  return std::clamp(base + ((x + y) % 2 ? 60 : -60), 0, 255);
}

int blockBit(int x, int y, int) {
  const int bx = x / 40, by = y / 40;
  return (bx + by) % 3 == 0 ? (x + y) % 2 : (bx * 7 + by) % 2;
}

TEST(RenderAgainstMutool, LargePicturesDrawnSmallAgreeUnshrunk) {
  const std::string image = "/Type /XObject /Subtype /Image /Width 400 /Height 400 ";
  const std::string pdf = page(
      "q 80 0 0 80 10 110 cm /RGB Do Q q 80 0 0 80 110 110 cm /Bits Do Q "
      "q 1 0 0 rg 80 0 0 80 10 10 cm /Mask Do Q q 80 0 0 80 110 10 cm /Soft Do Q",
      "/XObject << /RGB 5 0 R /Bits 6 0 R /Mask 7 0 R /Soft 8 0 R >>",
      {streamObject(image + "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                    largePicture(3, 8, blockValue)),
       streamObject(image + "/ColorSpace /DeviceGray /BitsPerComponent 1",
                    largePicture(1, 1, blockBit)),
       streamObject(image + "/ImageMask true", largePicture(1, 1, blockBit)),
       streamObject(image + "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 9 0 R",
                    largePicture(3, 8, blockValue)),
       streamObject(image + "/ColorSpace /DeviceGray /BitsPerComponent 8",
                    largePicture(1, 8, [](int x, int y, int) { return blockValue(y, x, 0); }))});
  kel_test::TempFolder dir;
  EXPECT_LT(differsFromBothPeers(dir.Path(), pdf, false), 10);
}

// One-bit pictures with more samples than device pixels but under twice as many are averaged
// over each device pixel's area (read whole, they would be held at four bytes a sample, and
// the renderer's filter would mix neighbouring samples by where they fall): columns of
// three white and three black samples drawn 200 pixels wide, every row alike, give each
// pixel the share of white over its area. Cases: the picture's width and height in samples,
// and its height in points.
TEST(RenderPictures, OneBitPicturesReducedByLessThanTwoAreAreaMeans) {
  const struct {
    const char* what;
    int width, height;
    int points;
  } cases[] = {
      {"both axes by 1.5", 300, 300, 200},
      {"both axes by 1.2", 240, 240, 200},
      {"across by 1.05, enlarged down", 210, 50, 200},
      {"across by 1.2, as tall as drawn", 240, 200, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int rowBytes = (c.width + 7) / 8;
    std::string bits(size_t(rowBytes) * size_t(c.height), '\0');
    auto white = [](int x) { return x % 6 < 3; };
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        if (white(x)) bits[size_t(y * rowBytes + x / 8)] |= char(0x80 >> (x % 8));
    const std::string pdf =
        page("q 200 0 0 " + std::to_string(c.points) + " 0 0 cm /B Do Q", "/XObject << /B 5 0 R >>",
             {streamObject("/Type /XObject /Subtype /Image /Width " + std::to_string(c.width) +
                               " /Height " + std::to_string(c.height) +
                               " /ColorSpace /DeviceGray /BitsPerComponent 1",
                           bits)});
    const std::vector<uint8_t> pixels = ourPixels(pdf);
    ASSERT_EQ(pixels.size(), size_t(kSide) * kSide * 4);
    const double scale = double(c.width) / kSide;  // samples a pixel
    int wrong = 0;
    for (int x = 0; x < kSide; ++x) {
      const double from = x * scale, to = (x + 1) * scale;
      double share = 0;
      for (int s = int(from); s < c.width && s < to; ++s)
        share += white(s) ? std::min<double>(s + 1, to) - std::max<double>(s, from) : 0;
      const int expected = int(std::lround(255 * share / scale));
      for (int y = 2; y < kSide - 2; ++y)
        wrong += std::abs(pixels[(size_t(y) * kSide + size_t(x)) * 4] - expected) > 2;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A picture of over 256 KB is read at its first draw only where the clip lets it show, at
// its second whole (to be kept), at its third from the cache: all three pages are the same,
// drawn as it is and reduced.
TEST(RenderClips, PicturesReadWhereTheyShowDrawAsTheWholePicture) {
  const struct {
    int side, pixels;  // the picture's samples a side, the page's pixels a side
  } cases[] = {{300, 200}, {900, 400}};
  for (const auto& c : cases) {
    const std::string image = "/Type /XObject /Subtype /Image /Width " + std::to_string(c.side) +
                              " /Height " + std::to_string(c.side) +
                              " /ColorSpace /DeviceRGB /BitsPerComponent 8";
    std::string samples(size_t(c.side) * c.side * 3, '\0');
    std::mt19937 random(5);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = char((i / 3 % size_t(c.side)) / 3 + random() % 40);
    std::string pdf = page(
        "BT /F1 70 Tf 7 Tr 30 120 Td (Clip) Tj 0 -80 Td (ped) Tj ET q 190 0 0 190 5 5 cm /I Do Q",
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> "
        "/XObject << /I 5 0 R >>",
        {streamObject(image, samples)});
    CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                      unsigned(pdf.size())));
    const size_t bytes = size_t(c.pixels) * c.pixels * 4;
    std::vector<std::vector<unsigned char>> draws;
    for (int draw = 0; draw < 3; ++draw) {
      std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, c.pixels, c.pixels));
      ASSERT_NE(pixels, nullptr);
      draws.emplace_back(pixels.get(), pixels.get() + bytes);
    }
    EXPECT_NE(std::count(draws[0].begin(), draws[0].end(), 255), std::ptrdiff_t(bytes))
        << "the picture shows through the clip";
    EXPECT_TRUE(draws[0] == draws[1]) << c.side << " samples over " << c.pixels << " pixels";
    EXPECT_TRUE(draws[1] == draws[2]) << c.side << " samples over " << c.pixels << " pixels";
  }
}

// Colour keys of 16-bit pictures are in the picture's own sample units: a key below 256
// hides only samples that small, and a key equal to a sample's high byte hides nothing else.
TEST(RenderAgainstBothPeers, ColourKeysOfSixteenBitPicturesCompareWholeSamples) {
  // Four columns of grey samples 500, 30000 (high byte 117), 1000 and 35000; in RGB each
  // sample thrice.
  auto picture = [](int channels, const std::string& key) {
    std::string samples;
    for (int value : {500, 30000, 1000, 35000})
      for (int c = 0; c < channels; ++c) samples += {char(value >> 8), char(value & 0xff)};
    return page("0 0 1 rg 0 90 200 20 re f q 160 0 0 160 20 20 cm /I Do Q",
                "/XObject << /I 5 0 R >>",
                {streamObject(std::string("/Type /XObject /Subtype /Image /Width 4 /Height 1 "
                                          "/ColorSpace /") +
                                  (channels == 1 ? "DeviceGray" : "DeviceRGB") +
                                  " /BitsPerComponent 16 /Mask [" + key + "]",
                              samples)});
  };
  expectPeersAgree(
      {
          {"grey, a key up to 1000", picture(1, "0 1000")},
          {"grey, a key of 117", picture(1, "117 117")},
          {"RGB, a key up to 1000", picture(3, "0 1000 0 1000 0 1000")},
          {"RGB, a key from 25000 to 40000", picture(3, "25000 40000 25000 40000 25000 40000")},
      },
      // Each column is 6,400 pixels.
      300);
}

// A Type 3 font whose one glyph is a 48 x 64 one-bit image mask (a bowl, a stem and a
// diagonal, strokes 4 to 6 samples thick), as TeX's PK fonts are, shown at three sizes: a
// sample a pixel, two and a half, and four samples a pixel.
std::string bitmapType3Page() {
  const int width = 48, height = 64;
  std::string bits(size_t(width / 8) * height, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int dx = x - 22, dy = y - 40, r2 = dx * dx + dy * dy;
      const bool on = (r2 <= 18 * 18 && r2 >= 12 * 12) || (x >= 36 && x < 42 && y >= 4) ||
                      (y < 30 && std::abs((x - 4) - (y - 4) * 0.6) < 2.5);
      if (on) bits[size_t(y * (width / 8) + x / 8)] |= char(0x80 >> (x % 8));
    }
  const std::string glyph = "50 0 0 0 48 64 d1 q 48 0 0 64 0 0 cm BI /IM true /W 48 /H 64 "
                            "/BPC 1 /D [1 0] ID " + bits + " EI Q";
  return page("BT /F1 50 Tf 5 130 Td (AAA) Tj ET BT /F1 20 Tf 5 80 Td (AAAAAAAA) Tj ET "
              "BT /F1 12 Tf 5 20 Td (AAAAAAAAAAAAA) Tj ET",
              "/Font << /F1 5 0 R >>",
              {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 48 64] /FontMatrix [0.02 0 0 "
               "0.02 0 0] /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences "
               "[65 /a] >> /FirstChar 65 /LastChar 65 /Widths [50] /Resources << >> >>",
               streamObject("", glyph)});
}

// Glyph bitmaps keep their shapes (they used to be averaged in boxes into blocks): unshrunk
// we differ from mutool in a few edge pixels only, and shrunk we differ from ghostscript (which
// does not smooth image masks) no more than mutool does.
TEST(RenderAgainstBothPeers, BitmapGlyphsOfType3FontsKeepTheirShapes) {
  kel_test::TempFolder dir;
  const fs::path folder = dir.Path();
  const std::string pdf = bitmapType3Page();
  EXPECT_LT(differsFromBothPeers(folder, pdf, false), 300);
  const fs::path file = folder / "peers.pdf", ours = folder / "ours.png";
  const fs::path mutool = folder / "mutool.png", gs = folder / "gs.png";
  readertest::run("gs -q -dSAFER -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sDEVICE=png16m "
                  "-r72 -o " + gs.string() + " " + file.string() + " 2>/dev/null");
  auto shrunk = [&](const fs::path& png) {
    const fs::path out = folder / ("shrunk-" + png.filename().string());
    readertest::run("convert " + png.string() +
                    " -background white -alpha remove -filter box -resize 25% " + out.string());
    return out;
  };
  auto differ = [](const fs::path& a, const fs::path& b) {
    return std::atoi(kel_test::RunCommand("compare -metric AE -fuzz 10% " + a.string() + " " +
                                          b.string() + " null: 2>&1")
                         .output.c_str());
  };
  const fs::path smallOurs = shrunk(ours), smallMutool = shrunk(mutool), smallGs = shrunk(gs);
  EXPECT_LE(differ(smallOurs, smallGs), differ(smallMutool, smallGs) + 10);
}

// A 400 x 400 photo-like picture (gradients, slow waves, a hard-edged box) as a PNM file
// in folder, answered as its path.
fs::path photoPnm(const fs::path& folder, int channels) {
  std::string pnm = std::string(channels == 1 ? "P5" : "P6") + "\n400 400\n255\n";
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) {
      const bool box = x > 130 && x < 270 && y > 100 && y < 200;
      const double wave = 50 * std::sin(x / 9.0) * std::cos(y / 13.0);
      const int values[3] = {int(x / 2 + wave / 2 + 20), int(y / 2 - wave / 2 + 30),
                             box ? 240 : int(100 + wave)};
      for (int c = 0; c < channels; ++c) pnm += char(std::clamp(values[c], 0, 255));
    }
  const fs::path file = folder / (channels == 1 ? "photo.pgm" : "photo.ppm");
  writeFile(file, pnm);
  return file;
}

// That picture as a JPEG made by cjpeg with `options`.
std::string photoJpeg(const fs::path& folder, int channels, const std::string& options) {
  readertest::run("cjpeg " + options + " " + photoPnm(folder, channels).string() + " > " +
                  (folder / "photo.jpg").string());
  return readFile(folder / "photo.jpg");
}

// That picture as a JPEG 2000 file made by opj_compress with `options`.
std::string photoJpx(const fs::path& folder, int channels, const std::string& options) {
  const fs::path jp2 = folder / "photo.jp2";
  fs::remove(jp2);
  readertest::run("opj_compress -i " + photoPnm(folder, channels).string() + " -o " +
                  jp2.string() + " " + options + " > /dev/null");
  return readFile(jp2);
}

// The dictionary entries of those pictures drawn as XObjects.
const char kPhotoImage[] = "/Type /XObject /Subtype /Image /Width 400 /Height 400 /BitsPerComponent 8 ";

// A soft mask for them: transparent at the left, opaque at the right.
std::string fadeMask() {
  std::string fade;
  for (int i = 0; i < 400; ++i) fade += char(i * 255 / 399);
  return streamObject("/Type /XObject /Subtype /Image /Width 400 /Height 1 /ColorSpace "
                      "/DeviceGray /BitsPerComponent 8",
                      fade);
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) out += {digits[uint8_t(c) >> 4], digits[c & 15]};
  return out + ">";
}

// JPEGs of 400 x 400 samples drawn 60 points wide, which the decoder reads reduced by 4
// where the image allows it: baseline and progressive, grey with a Decode array, under a
// soft mask, behind another filter, inline, and with a colour key (read whole). The judge
// is mutool, whose JPEG decoder also decodes reduced.
TEST(RenderAgainstMutool, JpegsDrawnSmallAgreeUnshrunk) {
  kel_test::TempFolder dir;
  const std::string baseline = photoJpeg(dir.Path(), 3, "-quality 85");
  const std::string progressive = photoJpeg(dir.Path(), 3, "-progressive -sample 1x1");
  const std::string grey = photoJpeg(dir.Path(), 1, "-grayscale");
  const std::string image = kPhotoImage;
  const std::string content =
      "q 60 0 0 60 5 135 cm /Base Do Q q 60 0 0 60 70 135 cm /Prog Do Q "
      "q 60 0 0 60 135 135 cm /Grey Do Q q 60 0 0 60 5 70 cm /Soft Do Q "
      "q 60 0 0 60 70 70 cm /Hex Do Q q 60 0 0 60 135 70 cm /Key Do Q "
      "q 60 0 0 60 5 5 cm BI /W 400 /H 400 /BPC 8 /CS /RGB /F /DCT /L " +
      std::to_string(baseline.size()) + " ID\n" + baseline + "\nEI Q";
  const std::string pdf = page(
      content,
      "/XObject << /Base 5 0 R /Prog 6 0 R /Grey 7 0 R /Soft 8 0 R /Hex 9 0 R /Key 10 0 R >>",
      {streamObject(image + "/ColorSpace /DeviceRGB /Filter /DCTDecode", baseline),
       streamObject(image + "/ColorSpace /DeviceRGB /Filter /DCTDecode", progressive),
       streamObject(image + "/ColorSpace /DeviceGray /Decode [1 0] /Filter /DCTDecode", grey),
       streamObject(image + "/ColorSpace /DeviceRGB /Filter /DCTDecode /SMask 11 0 R", baseline),
       streamObject(image + "/ColorSpace /DeviceRGB /Filter [/ASCIIHexDecode /DCTDecode]",
                    hex(baseline)),
       streamObject(image + "/ColorSpace /DeviceRGB /Filter /DCTDecode /Mask [0 60 0 60 0 60]",
                    baseline),
       fadeMask()});
  EXPECT_LT(differsFromBothPeers(dir.Path(), pdf, false), 10);
}

// JPEG 2000 pictures of 400 x 400 samples drawn 60 points wide, which the decoder reads
// at a lower resolution level (a quarter each way): lossy and lossless, grey with a Decode
// array, under a soft mask, and with a colour key (read whole). The judge is mutool.
TEST(RenderAgainstMutool, JpegTwoThousandPicturesDrawnSmallAgreeUnshrunk) {
  kel_test::TempFolder dir;
  const std::string lossy = photoJpx(dir.Path(), 3, "-r 20");
  const std::string lossless = photoJpx(dir.Path(), 3, "-n 3");
  const std::string grey = photoJpx(dir.Path(), 1, "-r 10");
  const std::string image = kPhotoImage;
  const std::string content =
      "q 60 0 0 60 5 135 cm /Lossy Do Q q 60 0 0 60 70 135 cm /Lossless Do Q "
      "q 60 0 0 60 135 135 cm /Grey Do Q q 60 0 0 60 5 70 cm /Soft Do Q "
      "q 60 0 0 60 70 70 cm /Key Do Q";
  const std::string pdf = page(
      content, "/XObject << /Lossy 5 0 R /Lossless 6 0 R /Grey 7 0 R /Soft 8 0 R /Key 9 0 R >>",
      {streamObject(image + "/ColorSpace /DeviceRGB /Filter /JPXDecode", lossy),
       streamObject(image + "/ColorSpace /DeviceRGB /Filter /JPXDecode", lossless),
       streamObject(image + "/ColorSpace /DeviceGray /Decode [1 0] /Filter /JPXDecode", grey),
       streamObject(image + "/ColorSpace /DeviceRGB /Filter /JPXDecode /SMask 10 0 R", lossy),
       streamObject(image + "/ColorSpace /DeviceRGB /Filter /JPXDecode /Mask [0 60 0 60 0 60]",
                    lossy),
       fadeMask()});
  EXPECT_LT(differsFromBothPeers(dir.Path(), pdf, false), 10);
}

// A photo-like picture of 399 x 397 samples as planar Y, Cb and Cr planes, made into a JP2
// file by opj_compress with the components sampled as `sampling` (-F's form) and `options`;
// a sub-sampled file says its colour is sYCC. The colour planes change slowly along the
// file's bytes, so that they stay smooth however many samples opj_compress takes a row.
std::string subSampledJpx(const fs::path& folder, const std::string& sampling,
                          const std::string& options) {
  const int w = 399, h = 397;
  std::string planes;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool box = x > 130 && x < 270 && y > 100 && y < 200;
      const double wave = 50 * std::sin(x / 9.0) * std::cos(y / 13.0);
      planes += char(std::clamp(box ? 230 : int(x / 2 + wave / 2 + 40), 0, 255));
    }
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < w * h; ++i)
      planes += char(k == 0 ? 40 + i * 160 / (w * h) : 210 - i * 150 / (w * h));
  writeFile(folder / "planes.raw", planes);
  const fs::path jp2 = folder / "sampled.jp2";
  fs::remove(jp2);
  readertest::run("opj_compress -i " + (folder / "planes.raw").string() + " -o " + jp2.string() +
                  " -F 399,397,3,8,u@" + sampling + " " + options + " > /dev/null 2>&1");
  return readFile(jp2);
}

// JPEG 2000 pictures whose colour components are sampled more coarsely than the picture
// (4:2:0 and 4:2:2, sYCC), with odd sizes and image origins, drawn large (decoded whole)
// and small (at a lower resolution level). The judge is mutool.
TEST(RenderAgainstMutool, SubSampledJpegTwoThousandPicturesAgree) {
  kel_test::TempFolder dir;
  const struct {
    const char* name;
    const char* sampling;
    const char* options;
  } cases[] = {
      {"4:2:0", "1x1:2x2:2x2", "-n 3"},
      {"4:2:0, odd origin", "1x1:2x2:2x2", "-n 3 -d 3,5"},
      {"4:2:2, odd origin, lossy", "1x1:2x1:2x1", "-n 4 -d 1,2 -r 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpx = subSampledJpx(dir.Path(), c.sampling, c.options);
    const std::string image =
        "/Type /XObject /Subtype /Image /Width 399 /Height 397 /BitsPerComponent 8 "
        "/ColorSpace /DeviceRGB /Filter /JPXDecode";
    const std::string pdf = page("q 120 0 0 120 5 75 cm /I Do Q q 60 0 0 60 135 5 cm /I Do Q",
                                 "/XObject << /I 5 0 R >>", {streamObject(image, jpx)});
    // The two widen the colour planes differently along the box's hard edges (up to 170
    // pixels); a picture left black or out of place differs by thousands.
    EXPECT_LT(differsFromBothPeers(dir.Path(), pdf, false), 300);
  }
}

// A composite font without program, drawn from the installed face of its name: each CID
// reaches its glyph through the ToUnicode map and the face's Unicode character map. The
// judge is mutool drawing the same text in that face embedded as a simple TrueType font.
TEST(RenderAgainstMutool, AnInstalledCidFaceDrawsItsGlyphsThroughToUnicode) {
  const std::string text = "Hamburg fjord";
  std::string codes, map;
  for (size_t i = 0; i < text.size(); ++i) {
    char unit[32];
    std::snprintf(unit, sizeof unit, "%04X", unsigned(20 + i));
    codes += unit;
    std::snprintf(unit, sizeof unit, "<%04X> <%04X> ", unsigned(20 + i), unsigned(text[i]));
    map += unit;
  }
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def "
      "1 begincodespacerange <0000> <FFFF> endcodespacerange " +
      std::to_string(text.size()) + " beginbfchar " + map +
      "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  const std::string ours = page(
      "BT /F1 24 Tf 10 100 Td <" + codes + "> Tj ET", "/Font << /F1 5 0 R >>",
      {"<< /Type /Font /Subtype /Type0 /BaseFont /Liberation#20Mono /Encoding /Identity-H "
       "/DescendantFonts [6 0 R] /ToUnicode 7 0 R >>",
       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Liberation#20Mono /CIDSystemInfo << "
       "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 600 >>",
       streamObject("", toUnicode)});
  std::string widths;
  for (int c = 32; c <= 126; ++c) widths += " 600";
  const std::string judge = page(
      "BT /F1 24 Tf 10 100 Td (" + text + ") Tj ET", "/Font << /F1 5 0 R >>",
      {"<< /Type /Font /Subtype /TrueType /BaseFont /LiberationMono /Encoding /WinAnsiEncoding "
       "/FirstChar 32 /LastChar 126 /Widths [" + widths + "] /FontDescriptor 6 0 R >>",
       "<< /Type /FontDescriptor /FontName /LiberationMono /Flags 32 /FontBBox [0 -300 600 "
       "900] /ItalicAngle 0 /Ascent 830 /Descent -300 /CapHeight 660 /StemV 80 /FontFile2 7 0 R >>",
       streamObject("", readFile(installed("Liberation Mono")))});
  kel_test::TempFolder dir;
  EXPECT_LT(differsFromJudge(dir.Path(), ours, false, judge), 2.5);
}

// The fourteen standard fonts are stored Type 1 programs in PFB form: fonttools reads each
// and names the URW font inside; other names, however close, have none.
TEST(RenderText, TheFourteenStandardFontsAreStoredType1Programs) {
  const std::pair<const wchar_t*, const char*> fonts[] = {
      {L"Courier", "NimbusMonoPS-Regular"}, {L"Courier-Bold", "NimbusMonoPS-Bold"},
      {L"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
      {L"Courier-Oblique", "NimbusMonoPS-Italic"}, {L"Helvetica", "NimbusSans-Regular"},
      {L"Helvetica-Bold", "NimbusSans-Bold"}, {L"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
      {L"Helvetica-Oblique", "NimbusSans-Italic"}, {L"Symbol", "StandardSymbolsPS"},
      {L"Times-Bold", "NimbusRoman-Bold"}, {L"Times-BoldItalic", "NimbusRoman-BoldItalic"},
      {L"Times-Italic", "NimbusRoman-Italic"}, {L"Times-Roman", "NimbusRoman-Regular"},
      {L"ZapfDingbats", "D050000L"}};
  for (const auto& [name, inside] : fonts) {
    SCOPED_TRACE(inside);
    const unsigned char* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(Lectio::FindStandardFontFile(name, &data, &size));
    ASSERT_GT(size, 6u);
    EXPECT_EQ(data[0], 0x80);
    EXPECT_EQ(data[1], 0x01);
    const std::wstring path = Lectio::StandardFontFilePath(name);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(readertest::readFile(path), std::string(reinterpret_cast<const char*>(data), size));
    EXPECT_EQ(readertest::run("/usr/bin/python3 -c 'import sys\nfrom fontTools.t1Lib import T1Font\n"
                              "f = T1Font(sys.argv[1]); f.parse(); print(f[\"FontName\"])' '" +
                              fs::path(path).string() + "'"),
              std::string(inside) + "\n");
  }
  for (const wchar_t* other : {L"helvetica", L"Arial", L"Times", L"", L"../Helvetica"}) {
    const unsigned char* data = nullptr;
    unsigned size = 7;
    EXPECT_FALSE(Lectio::FindStandardFontFile(other, &data, &size));
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(Lectio::StandardFontFilePath(other), L"");
  }
}

// A font whose embedded program FreeType refuses is searched by its name and the style
// words in it: the renderer gets the installed face fontconfig names for them.
TEST(RenderText, AnUnreadableProgramGivesTheInstalledFaceOfItsNameAndStyle) {
  struct FontPaths : CNullRenderer {
    std::vector<std::wstring> paths;
    long put_FontPath(const std::wstring& path) override {
      paths.push_back(path);
      return 0;
    }
  };
  std::string pdf = page("BT /F1 30 Tf 10 100 Td (Styled) Tj ET", "/Font << /F1 5 0 R >>",
                         {"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans-BoldOblique "
                          "/FirstChar 32 /LastChar 126 /FontDescriptor 6 0 R >>",
                          "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans-BoldOblique "
                          "/Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
                          "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
                          streamObject("", "not a font program")});
  Fonts fonts;
  CLectio reader(fonts.p.get());
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  FontPaths renderer;
  reader.DrawPageOnRenderer(&renderer, 0, nullptr);
  ASSERT_FALSE(renderer.paths.empty());
  EXPECT_EQ(fs::path(renderer.paths.back()).filename(),
            fs::path(installed("DejaVu Sans:bold:oblique")).filename());
}

TEST(RenderText, AMissingFontFallsBackToLiberationSans) {
  const std::string text = page("BT /F1 30 Tf 10 100 Td (Missing) Tj ET", "/Font << /F1 5 0 R >>",
                                {"<< /Type /Font /Subtype /TrueType /BaseFont /NoSuchFace-Xyz "
                                 "/FirstChar 32 /LastChar 126 >>"});
  const std::string empty = page("", "");
  EXPECT_EQ(darkPixels(empty), 0);
  EXPECT_GT(darkPixels(text), 200);
}

// A reader made without application fonts has no font manager: text pages still draw.
TEST(RenderText, AReaderWithoutFontsDrawsTextPages) {
  kel_test::TempFolder folder;
  const fs::path file = folder.Path() / "text.pdf", png = folder.Path() / "text.png";
  writeFile(file, page("BT /F1 24 Tf 10 100 Td (Helvetica) Tj ET", "/Font << /F1 5 0 R >>",
                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
  CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromFile(file.wstring()));
  reader.ConvertToRaster(0, png.wstring(), 4, kSide, kSide);
  EXPECT_TRUE(fs::exists(png));
}

TEST(RenderLimits, RastersBeyondTheBoundAreRefused) {
  Fonts fonts;
  CLectio reader(fonts.p.get());
  std::string pdf = page("0 0 1 rg 0 0 200 200 re f", "");
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  const struct {
    int width, height;
  } refused[] = {{0, 10}, {-5, 10}, {70000, 1}, {20000, 20000}};
  for (const auto& size : refused)
    EXPECT_EQ(reader.ConvertToPixels(0, size.width, size.height), nullptr) << size.width;
  std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, 10, 10));
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 255);  // blue
  EXPECT_EQ(pixels[2], 0);    // red
}

TEST(RenderLimits, ImageSizesFromTheFileAreCheckedBeforeAllocation) {
  // 100000 x 100000 pixels claimed over a few bytes: skipped, the rest of the page drawn.
  const std::string pdf =
      page("q 200 0 0 200 0 0 cm /I1 Do Q 0 0 0 rg 0 0 100 200 re f", "/XObject << /I1 5 0 R >>",
           {streamObject("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 "
                         "/ColorSpace /DeviceRGB /BitsPerComponent 8",
                         "abc")});
  EXPECT_EQ(darkPixels(pdf), kSide * kSide / 2);
}

// forms-2-to-40.pdf: forms drawing the next form twice, 40 levels deep (2^40 form runs).
struct FillCounter : CNullRenderer {
  long fills = 0;
  bool* breakAt = nullptr;  // set through DovoviRequestBreak at the tenth fill
  long DrawPath(const long&) override {
    if (++fills == 10 && breakAt) DovoviRequestBreak(breakAt);
    return 0;
  }
};

std::string formsDrawingForms() {
  return readFile(kel_test::OwnTestData() / "hostile" / "forms-2-to-40.pdf");
}

void collectReport(void* data, ErrorCategory, int, const char* message) {
  static_cast<std::vector<std::string>*>(data)->push_back(message);
}

TEST(RenderLimits, FormsDrawingFormsEndAtThePagesWorkBoundWithAReport) {
  std::string pdf = formsDrawingForms();
  CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  std::vector<std::string> reports;
  setErrorCallback(collectReport, &reports);
  globalSettings->setErrQuiet(0);  // the reader keeps its reports quiet
  FillCounter renderer;
  kel_test::FinishesWithin(
      300, [&] { reader.DrawPageOnRenderer(&renderer, 0, nullptr); }, "the page of 2^40 forms");
  globalSettings->setErrQuiet(1);
  setErrorCallback(nullptr, nullptr);
  EXPECT_GT(renderer.fills, 1000);
  // The file's few hundred objects of content raise the bound by as many forms.
  EXPECT_LE(renderer.fills, GfxInterpreter::maxPageForms + 1000);
  EXPECT_EQ(std::count(reports.begin(), reports.end(),
                       "Too many forms drawn on one page - drawing stopped"),
            1);
  // The caller is told, and lectio-render says so and fails.
  EXPECT_EQ(reader.GetPageCutShort(), "Too many forms drawn on one page - drawing stopped");
  kel_test::TempFolder dir;
  writeFile(dir.Path() / "forms.pdf", pdf);
  const kel_test::CommandResult rendered =
      kel_test::RunCommand(std::string("timeout 300 ") + LECTIO_RENDER_PROGRAM + " " +
                           (dir.Path() / "forms.pdf").string() + " 1 10 " +
                           (dir.Path() / "forms.bmp").string() + " 2>&1; echo $?");
  EXPECT_EQ(rendered.output,
            "lectio-render: page 1 was drawn in part: Too many forms drawn on one page - "
            "drawing stopped\n1\n");
  EXPECT_TRUE(fs::exists(dir.Path() / "forms.bmp"));
}

// A mesh shading split past the page's budget of pieces is drawn coarser: a renderer that
// takes the pieces (not pictor's raster, which paints meshes itself) draws them all, and
// the caller hears of the cut as of the other work bounds.
TEST(RenderLimits, ShadingsPastTheBudgetOfPiecesReportThePageCutShort) {
  // Alternating colours at every vertex: each triangle splits as deep as it may.
  std::string mesh;
  for (int i = 0; i < 3000; ++i) {
    mesh += std::string("\x00", 1) + char(i % 250) + char(0) + char(0);
    mesh += std::string("\x00", 1) + char(255) + char(i % 250) + char(255);
    mesh += std::string("\x00", 1) + char(i % 250) + char(255) + char(0);
  }
  std::string pdf = page(
      "10 0 0 10 0 0 cm /Sh sh", "/Shading << /Sh 5 0 R >>",
      {streamObject("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
                    "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 100 0 100 0 1]",
                    mesh)});
  CLectio reader(nullptr);
  ASSERT_TRUE(
      reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())));
  FillCounter renderer;
  reader.DrawPageOnRenderer(&renderer, 0, nullptr);
  EXPECT_GE(renderer.fills, GfxInterpreter::maxShadingPieces);
  EXPECT_EQ(reader.GetPageCutShort(), "Too many shading pieces - shadings drawn coarser or skipped");
}

// The fills of page 1 drawn on a renderer that counts them, and why the page was cut short
// (empty: it was not; "unread": the file was not read).
struct FillsDrawn {
  long fills = 0;
  std::string cutShort = "unread";
};
FillsDrawn fillsDrawn(std::string pdf) {
  CLectio reader(nullptr);
  FillsDrawn drawn;
  if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())))
    return drawn;
  FillCounter renderer;
  reader.DrawPageOnRenderer(&renderer, 0, nullptr);
  drawn.fills = renderer.fills;
  drawn.cutShort = reader.GetPageCutShort();
  return drawn;
}

// A page that uses one form 120,000 times, as the file says, draws all of them: the work
// bound grows with the content the page holds, and the caller hears of no cut.
TEST(RenderLimits, APageOfManyFormUsesIsDrawnWhole) {
  std::string content = "0 0 1 rg ";
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      content +=
          "q 1 0 0 1 " + std::to_string(x % 200) + " " + std::to_string(y % 200) + " cm /S Do Q\n";
  const FillsDrawn drawn = fillsDrawn(
      page(content, "/XObject << /S 5 0 R >>",
           {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f")}));
  EXPECT_EQ(drawn.fills, 120000);
  EXPECT_EQ(drawn.cutShort, "");
}

// A Type 3 font of one coloured glyph (d0: painted again each time it is shown) whose
// procedure is `procedure`, shown `shown` times on a page.
std::string type3GlyphShown(const std::string& procedure, int shown) {
  std::string content = "BT /T 10 Tf 0 100 Td (";
  for (int i = 0; i < shown; ++i) content += i % 200 == 199 ? ") Tj 0 -1 Td (a" : "a";
  return page(content + ") Tj ET", "/Font << /T 5 0 R >>",
              {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
               "/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R >> /Encoding << "
               "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] >>",
               streamObject("", procedure)});
}

// A page that shows one large glyph 400 times, as the file says, draws all of them: the
// glyph's procedure is read once, and its runs after the first do not use up the work bound
// of the objects read in glyph procedures.
TEST(RenderLimits, ALargeType3GlyphShownManyTimesIsDrawnWhole) {
  std::string procedure = "1000 0 d0 1 0 0 rg ";
  for (int i = 0; i < 5000; ++i) procedure += "0 0 m ";  // 15,000 objects
  const FillsDrawn drawn = fillsDrawn(type3GlyphShown(procedure + "0 0 1000 1000 re f", 400));
  EXPECT_EQ(drawn.fills, 400);
  EXPECT_EQ(drawn.cutShort, "");
}

// A glyph shown again costs what its first showing cost at most: with the glyph's procedure
// of n bytes (mostly white space) shown n / 256 times, the page's cost grows with the file.
TEST(RenderLimits, Type3GlyphsShownAgainCostLinearTime) {
  kel_test::ExpectLinearGrowth({
      {"a glyph of white space shown in proportion",
       [](size_t n) {
         return [pdf = type3GlyphShown(
                     "1000 0 d0 1 0 0 rg 0 0 1000 1000 re" + std::string(n, ' ') + "f",
                     int(n / 256))] { fillsDrawn(pdf); };
       },
       size_t(1) << 16, size_t(1) << 22},
  });
}

std::vector<std::string> reportsOfDrawing(CLectio& reader, int times) {
  std::vector<std::string> reports;
  setErrorCallback(collectReport, &reports);
  globalSettings->setErrQuiet(0);  // the reader keeps its reports quiet
  for (int i = 0; i < times; ++i) {
    CNullRenderer renderer;
    kel_test::FinishesWithin(
        300, [&] { reader.DrawPageOnRenderer(&renderer, 0, nullptr); }, "a page of JBIG2 images");
  }
  globalSettings->setErrQuiet(1);
  setErrorCallback(nullptr, nullptr);
  return reports;
}

// jbig2-huffman-refinement.pdf (testdata/hostile/make-hostile-jbig2.py): a page drawing one
// JBIG2 image 50 times, whose text region's codes end early (each decode reports it).
// Every decode once ran on to the work budget, and every draw decoded again.
TEST(RenderLimits, AJbig2ImageDrawnManyTimesIsDecodedOnceAndStopsAtItsDataEnd) {
  std::string pdf = readFile(kel_test::OwnTestData() / "hostile" / "jbig2-huffman-refinement.pdf");
  CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  const std::vector<std::string> reports = reportsOfDrawing(reader, 2);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "Unexpected EOF in JBIG2 stream"), 1);
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "JBIG2 stream too costly to decode"), 0);
  // A document loaded again is read afresh.
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  const std::vector<std::string> again = reportsOfDrawing(reader, 1);
  EXPECT_EQ(std::count(again.begin(), again.end(), "Unexpected EOF in JBIG2 stream"), 1);
}

// jbig2-halftone-tall-grid.pdf: a page drawing 400 times a 24 x 16 JBIG2 halftone whose grid
// of 169 x 65,284 cells is coded whole; it draws as mutool draws it (all black).
TEST(RenderLimits, AJbig2HalftoneOfATallGridDrawsAsMutoolDoes) {
  const std::string pdf =
      readFile(kel_test::OwnTestData() / "hostile" / "jbig2-halftone-tall-grid.pdf");
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(darkPixels(pdf), kSide * kSide);
  kel_test::TempFolder dir;
  EXPECT_LT(differsFromJudge(dir.Path(), pdf, false), 2.5);
}

TEST(RenderLimits, TheBreakFlagEndsTheDrawingSoon) {
  std::string pdf = formsDrawingForms();
  CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  bool stop = false;
  FillCounter renderer;
  renderer.breakAt = &stop;
  kel_test::FinishesWithin(
      300, [&] { reader.DrawPageOnRenderer(&renderer, 0, &stop); }, "the page with its break");
  EXPECT_GE(renderer.fills, 10);
  EXPECT_LT(renderer.fills, 200);
  // A flag set before the call draws next to nothing.
  FillCounter early;
  reader.DrawPageOnRenderer(&early, 0, &stop);
  EXPECT_LT(early.fills, 100);
}

// Reports of the cell's unknown operator zz, one per run of the cell's content, while a
// page of `fills` pattern fills is drawn on `renderer` (null: the raster renderer). Each
// fill is a 50-point square of 5-point cells: 10 x 10 inside it, 12 x 12 whose boxes reach
// its edges.
int cellRuns(int fills, IRenderer* renderer) {
  std::string content;
  for (int i = 0; i < fills; ++i)
    content += "/Pattern cs /P scn " + std::to_string(i % 4 * 50) + " " +
               std::to_string(i / 4 * 50) + " 50 50 re f ";
  std::string pdf = patternPage("/PaintType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5",
                                "zz 1 0 0 rg 0 0 3 3 re f", content);
  CLectio reader(nullptr);
  if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())))
    return -1;
  std::vector<std::string> reports;
  setErrorCallback(collectReport, &reports);
  globalSettings->setErrQuiet(0);  // the reader keeps its reports quiet
  if (renderer)
    reader.DrawPageOnRenderer(renderer, 0, nullptr);
  else
    delete[] reader.ConvertToPixels(0, kSide, kSide);
  globalSettings->setErrQuiet(1);
  setErrorCallback(nullptr, nullptr);
  return int(std::count(reports.begin(), reports.end(), "Unknown operator 'zz'"));
}

TEST(RenderPatterns, TheRasterRunsACellOncePerFillOtherRenderersOncePerCell) {
  EXPECT_EQ(cellRuns(1, nullptr), 1);
  EXPECT_EQ(cellRuns(12, nullptr), 12);
  // (Reports stop at the page's report budget long before the cells do.)
  FillCounter vector;
  EXPECT_GT(cellRuns(12, &vector), 12);
  EXPECT_EQ(vector.fills, 12 * 144);
}

// Hostile patterns on the raster renderer end soon, each drawn on a page of its own: a cell
// that fills with its own pattern, steps far under a pixel, a cell far larger than the page,
// and singular or enormous pattern matrices.
TEST(RenderLimits, HostileTilingPatternsEndSoon) {
  const PatternCase cases[] = {
      {"a cell drawing itself", "/PaintType 1 /BBox [0 0 20 20] /XStep 10 /YStep 10",
       "/Pattern cs /P scn 0 0 20 20 re f"},
      {"steps under a pixel", "/PaintType 1 /BBox [0 0 0.01 0.01] /XStep 0.01 /YStep 0.01",
       "0 0 0.005 0.005 re f"},
      {"a cell larger than the page", "/PaintType 1 /BBox [0 0 1e6 1e6] /XStep 150 /YStep 150",
       "0 0 1e6 1e6 re f"},
      {"a singular matrix",
       "/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [0 0 0 0 0 0]", "0 0 5 5 re f"},
      {"an enormous matrix",
       "/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [1e9 0 0 1e9 0 0]",
       "0 0 5 5 re f"},
      {"a tiny matrix",
       "/PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Matrix [1e-9 0 0 1e-9 0 0]",
       "0 0 5 5 re f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Names the cell looks up fall through to the page's resources: a cell can draw itself.
    std::string pdf = patternPage(c.dict, c.cell, "/Pattern cs /P scn 0 0 200 200 re f");
    CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                      unsigned(pdf.size())));
    kel_test::FinishesWithin(
        300, [&] { delete[] reader.ConvertToPixels(0, kSide, kSide); }, c.name);
  }
}

// Counts what reaches the renderer as clips: clip commands, the path points sent inside
// them, and fills.
struct ClipCounter : CNullRenderer {
  long clips = 0, clipPoints = 0, fills = 0;
  bool inClip = false;
  long BeginCommand(const unsigned long& type) override {
    if (type == c_nClipType) ++clips, inClip = true;
    return 0;
  }
  long EndCommand(const unsigned long& type) override {
    if (type == c_nClipType) inClip = false;
    return 0;
  }
  long PathCommandMoveTo(const double&, const double&) override { return clipPoints += inClip, 0; }
  long PathCommandLineTo(const double&, const double&) override { return clipPoints += inClip, 0; }
  long DrawPath(const long&) override { return ++fills, 0; }
};

// Draws the page of `content` onto the renderer; the reader's reports into `reports`
// when given.
void drawCounting(const std::string& content, ClipCounter* renderer,
                  std::vector<std::string>* reports = nullptr) {
  std::string pdf = page(content, "");
  CLectio reader(nullptr);
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  if (reports) {
    setErrorCallback(collectReport, reports);
    globalSettings->setErrQuiet(0);  // the reader keeps its reports quiet
  }
  reader.DrawPageOnRenderer(renderer, 0, nullptr);
  if (reports) {
    globalSettings->setErrQuiet(1);
    setErrorCallback(nullptr, nullptr);
  }
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A clip narrows the renderer's clip by itself, and saves keep it: only a restore that drops
// a clip makes the renderer take the whole stack again.
TEST(RenderClips, ClipCommandsGrowLinearlyWithTheClips) {
  const std::string clip = "0 0 200 200 re W n ", paint = "0 0 10 10 re f ";
  const struct {
    const char* name;
    std::function<std::string(int)> content;
  } cases[] = {
      {"nested clips, each followed by a fill",
       [&](int n) { return repeated("q " + clip + paint, n) + repeated("Q ", n) + paint; }},
      {"clips at one level, each followed by a fill",
       [&](int n) { return repeated(clip + paint, n); }},
      {"nested clips, then saves and restores around fills",
       [&](int n) { return repeated("q " + clip, n) + repeated("q " + paint + "Q ", n); }},
      {"a clip inside each save below three clips",
       [&](int n) { return repeated("q " + clip, 3) + repeated("q " + clip + paint + "Q ", n); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClipCounter small, large;
    drawCounting(c.content(1000), &small);
    drawCounting(c.content(2000), &large);
    EXPECT_GE(small.fills, 1000);
    EXPECT_LE(small.clips, 5 * 1000);
    EXPECT_LE(large.clips, 5 * 2000);
    EXPECT_LE(large.clips, 2 * small.clips + 10);
  }
}

// A restore dropping a clip re-sends the clips below it before the next fill: a page that
// alternates them sends the product of their counts, which the page's bound ends.
TEST(RenderClips, RestoresReSendingDeepClipsEndAtTheBoundWithAReport) {
  const int below = 5000, rounds = 5000;
  const std::string content = repeated("0 0 200 200 re W n ", below) +
                              repeated("q 0 0 10 10 re W n 0 0 5 5 re f Q ", rounds);
  std::vector<std::string> reports;
  ClipCounter renderer;
  kel_test::FinishesWithin(300, [&] { drawCounting(content, &renderer, &reports); },
                           "a page re-sending 5,000 clips 5,000 times");
  EXPECT_LE(renderer.clipPoints, Lectio::RendererOutputDev::kMaxClipWork);
  EXPECT_GT(renderer.clipPoints, Lectio::RendererOutputDev::kMaxClipWork / 2);
  EXPECT_LT(renderer.fills, rounds);
  EXPECT_EQ(std::count(reports.begin(), reports.end(),
                       "Too much clipping on one page - drawing stopped"),
            1);
}

TEST(RenderThreads, TwoDocumentsDrawOnTwoThreadsWithoutBlocking) {
  const std::vector<Case> all = cases();
  const std::string first = all[2].pdf, second = all[4].pdf;
  auto draw = [](std::string pdf, int rounds, std::vector<int>* counts) {
    for (int i = 0; i < rounds; ++i) counts->push_back(darkPixels(pdf));
  };
  std::vector<int> alone1, alone2, together1, together2;
  draw(first, 1, &alone1);
  draw(second, 1, &alone2);
  std::thread a(draw, first, 4, &together1);
  std::thread b(draw, second, 4, &together2);
  a.join();
  b.join();
  ASSERT_GT(alone1[0], 100);
  ASSERT_GT(alone2[0], 100);
  for (int n : together1) EXPECT_EQ(n, alone1[0]);
  for (int n : together2) EXPECT_EQ(n, alone2[0]);
}

TEST(RenderThreads, OneReaderDrawsItsFontsOnceForManyPages) {
  Fonts fonts;
  CLectio reader(fonts.p.get());
  std::string pdf = cases()[2].pdf;
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()),
                                    unsigned(pdf.size())));
  auto fontFiles = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(reader.GetTempDirectory())))
      n += entry.path().extension() == ".ttf";
    return n;
  };
  std::unique_ptr<unsigned char[]> once(reader.ConvertToPixels(0, 50, 50));
  std::unique_ptr<unsigned char[]> twice(reader.ConvertToPixels(0, 50, 50));
  ASSERT_TRUE(once && twice);
  EXPECT_EQ(std::memcmp(once.get(), twice.get(), 50 * 50 * 4), 0);
  if (!reader.GetTempDirectory().empty() && fs::exists(reader.GetTempDirectory())) {
    EXPECT_LE(fontFiles(), 1);
  }
}

// lectio-render's exit status: 0 only with the page drawn; damaged copies of the test pages
// and of a manual never crash it or make it hang.
TEST(LectioRender, ExitStatusAndHostilePages) {
  kel_test::TempFolder dir;
  const std::string tool = LECTIO_RENDER_PROGRAM;
  const fs::path good = dir.Path() / "good.pdf", out = dir.Path() / "out.png";
  writeFile(good, cases()[0].pdf);
  auto status = [&](const std::string& args) {
    return kel_test::RunCommand("timeout 120 " + tool + " " + args + " >/dev/null 2>&1; echo $?")
        .output;
  };
  EXPECT_EQ(status(good.string() + " 1 72 " + out.string()), "0\n");
  EXPECT_TRUE(fs::exists(out));
  EXPECT_EQ(status(good.string() + " 2 72 " + out.string()), "1\n");
  EXPECT_EQ(status(good.string() + " 0 72 " + out.string()), "2\n");
  // Numbers at their limits: a page past the int range never wraps to page 1, and a
  // resolution past the double range is no resolution.
  EXPECT_EQ(status(good.string() + " 4294967297 72 " + out.string()), "2\n");
  EXPECT_EQ(status(good.string() + " 1 1e400 " + out.string()), "2\n");
  EXPECT_EQ(status((dir.Path() / "none.pdf").string() + " 1 72 " + out.string()), "1\n");

  std::vector<std::string> sources;
  for (const Case& c : cases()) sources.push_back(c.pdf);
  // A real manual from a package of the install list (scripts/deps/lectio-parser.txt), not
  // whichever manual the machine happens to list first.
  sources.push_back(readFile("/usr/share/doc/libtasn1-doc/libtasn1.pdf"));
  ASSERT_FALSE(sources.back().empty()) << "libtasn1-doc's manual is missing";
  std::mt19937 random(64);
  int runs = 0;
  for (const std::string& source : sources) {
    for (int copy = 0; copy < 3; ++copy) {
      std::string bytes = source;
      for (int n = 0; n < 20; ++n) bytes[random() % bytes.size()] = char(random());
      const fs::path mutated = dir.Path() / "mutated.pdf";
      writeFile(mutated, bytes);
      const std::string code = status(mutated.string() + " 1 72 " + out.string());
      EXPECT_TRUE(code == "0\n" || code == "1\n") << "exit " << code << " copy " << runs;
      ++runs;
    }
  }
  // The qpdf-made copies (encrypted ones without their password are refused cleanly).
  for (const auto& fixture : readertest::qpdfFixtures(dir.Path(), cases()[7].pdf)) {
    const std::string code = status(fixture.path.string() + " 1 72 " + out.string());
    EXPECT_TRUE(code == "0\n" || code == "1\n") << fixture.name;
  }
}

// Pages longer than a frame may be are drawn in bands: a tall and a wide page with fills, a
// tiling pattern and a shading across and beyond the band edges agree with mutool's picture,
// and so does a page as tall as a cairo surface may be (cairo paints such a frame wrongly).
TEST(RenderLimits, PagesLongerThanAFrameAreDrawnInBands) {
  kel_test::TempFolder dir;
  // Along the page's length: a red bar across a band edge, a patterned bar and a shaded bar,
  // a blue bar at the far end.
  const std::string along =
      "1 0 0 rg 0 7200 20 70 re f 0 0 1 rg 2 20 16 100 re f /Pattern cs /P scn 0 3000 20 "
      "2000 re f q 0 1000 20 1500 re W n /Sh sh Q";
  auto longPage = [&](int width, int height, const std::string& content) {
    return doctest::buildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
             std::to_string(height) +
             "] /Resources << /Pattern << /P 5 0 R >> /Shading << /Sh 6 0 R >> >> /Contents 4 "
             "0 R >>",
         streamObject("", content),
         streamObject("/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 4 4] /XStep 4 "
                      "/YStep 4 /Resources << >>",
                      "0 0.6 0 rg 0 0 2 2 re f"),
         "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 1000 0 2500] /Function << "
         "/FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"});
  };
  const struct {
    const char* name;
    int width, height;
    std::string pdf;
  } pages[] = {
      {"tall", 20, 40000, longPage(20, 40000, along)},
      {"wide", 40000, 20, longPage(40000, 20, "q 0 1 1 0 9160 0 cm " + along + " Q")},
      {"as tall as a cairo surface may be", 20, 32767, longPage(20, 32767, along)},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    const int width = p.width, height = p.height;
    std::string bytes = p.pdf;
    CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                                      unsigned(bytes.size())));
    std::unique_ptr<unsigned char[]> ours(reader.ConvertToPixels(0, width, height));
    ASSERT_NE(ours, nullptr);
    // mutool's picture as binary PPM (ImageMagick refuses sides this long).
    const fs::path pdf = dir.Path() / "long.pdf", ppm = dir.Path() / "mutool.ppm";
    writeFile(pdf, p.pdf);
    readertest::run("mutool draw -q -r 72 -A 8 -o " + ppm.string() + " " + pdf.string() +
                    " 1 2>/dev/null");
    const std::string theirs = readFile(ppm);
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    ASSERT_EQ(theirs.size(), header.size() + size_t(width) * height * 3);
    ASSERT_EQ(theirs.compare(0, header.size(), header), 0);
    int differ = 0;
    for (size_t i = 0; i < size_t(width) * height; ++i)
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(ours[i * 4 + 2 - c]) - int(uint8_t(theirs[header.size() + i * 3 + c]))) >
            26) {
          ++differ;
          break;
        }
    // The page is 800,000 pixels, the red bar 1,400 and the patterned one 40,000.
    EXPECT_LT(differ, 400);
  }
}

// One channel of a binary PPM or PGM of width x height (its header may hold comments): grey
// values, the green of a PPM; empty for any other file.
std::vector<uint8_t> peerGreys(const std::string& file, int width, int height) {
  if (file.size() < 2 || file[0] != 'P' || (file[1] != '5' && file[1] != '6')) return {};
  const size_t channels = file[1] == '6' ? 3 : 1;
  size_t at = 2;
  long fields[3] = {0, 0, 0};  // width, height, largest value
  for (long& field : fields) {
    while (at < file.size() && (std::isspace(uint8_t(file[at])) || file[at] == '#'))
      at = file[at] == '#' ? file.find('\n', at) : at + 1;
    if (at >= file.size()) return {};
    field = std::strtol(file.c_str() + at, nullptr, 10);
    while (at < file.size() && std::isdigit(uint8_t(file[at]))) ++at;
  }
  ++at;  // the one white space before the samples
  if (fields[0] != width || fields[1] != height || fields[2] != 255 ||
      file.size() != at + size_t(width) * height * channels)
    return {};
  std::vector<uint8_t> greys(size_t(width) * height);
  for (size_t i = 0; i < greys.size(); ++i)
    greys[i] = uint8_t(file[at + i * channels + (channels - 1) / 2]);
  return greys;
}

// Images with more samples a side than cairo reads from a picture, drawn at a little over
// half their own size on a long page (so they are not reduced as they are read): a column of
// 40,000 grey samples and a band of 40,000 x 2, each a ramp from black to white, a stencil
// mask of 40 stripes and a black column under a soft mask of the ramp show along their length
// as mutool and ghostscript draw them (they were left out).
TEST(RenderAgainstBothPeers, ImagesLongerThanCairoReadsShowTheirSamples) {
  constexpr int kLong = 24000, kShort = 200, kSamples = 40000;
  std::string ramp(kSamples, '\0'), stripes(kSamples, '\0');
  for (int i = 0; i < kSamples; ++i) {
    ramp[size_t(i)] = char(i * 255 / (kSamples - 1));
    stripes[size_t(i)] = char(i / 1000 % 2 ? 0x80 : 0);
  }
  const std::string column = "/Width 1 /Height 40000 ";
  const struct {
    const char* name;
    bool tall;
    std::string image, samples, softMask;
  } cases[] = {
      {"a column of 40,000 samples", true, column + "/ColorSpace /DeviceGray /BitsPerComponent 8",
       ramp, ""},
      {"a band of 40,000 x 2 samples", false,
       "/Width 40000 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", ramp + ramp, ""},
      {"a stencil mask of 40,000 rows", true, column + "/ImageMask true /BitsPerComponent 1",
       stripes, ""},
      {"a column under a soft mask of 40,000 rows", true,
       column + "/ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R",
       std::string(kSamples, '\0'),
       streamObject("/Type /XObject /Subtype /Image " + column +
                        "/ColorSpace /DeviceGray /BitsPerComponent 8",
                    ramp)},
  };
  kel_test::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool tall = c.tall;
    const std::string box = tall ? "0 0 200 24000" : "0 0 24000 200";
    const std::string cm = tall ? "100 0 0 22000 50 1000" : "22000 0 0 100 1000 50";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + box +
            "] /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
        streamObject("", "q " + cm + " cm /Im Do Q"),
        streamObject("/Type /XObject /Subtype /Image " + c.image, c.samples)};
    if (!c.softMask.empty()) objects.push_back(c.softMask);
    std::string bytes = doctest::buildPdf(objects);
    const int width = tall ? kShort : kLong, height = tall ? kLong : kShort;
    CLectio reader(nullptr);
    ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                                      unsigned(bytes.size())));
    std::unique_ptr<unsigned char[]> ours(reader.ConvertToPixels(0, width, height));
    ASSERT_NE(ours, nullptr);
    const fs::path pdf = dir.Path() / "long.pdf", mutool = dir.Path() / "mutool.pgm",
                   gs = dir.Path() / "gs.pgm";
    writeFile(pdf, bytes);
    readertest::run("mutool draw -q -r 72 -c gray -o " + mutool.string() + " " + pdf.string() +
                    " 1 2>/dev/null");
    readertest::run("gs -q -dSAFER -sDEVICE=pgmraw -r72 -o " + gs.string() + " " + pdf.string() +
                    " 2>/dev/null");
    for (const fs::path& peer : {mutool, gs}) {
      SCOPED_TRACE(peer.filename().string());
      const std::vector<uint8_t> theirs = peerGreys(readFile(peer), width, height);
      ASSERT_FALSE(theirs.empty());
      // Along the middle of the image, a few pixels in from its ends.
      int differ = 0;
      for (int along = 1004; along < 22996; ++along) {
        const size_t x = tall ? 100 : size_t(along), y = tall ? size_t(kLong - along) : 100;
        const size_t i = y * size_t(width) + x;
        differ += std::abs(int(ours[i * 4 + 1]) - int(theirs[i])) > 4;
      }
      EXPECT_LT(differ, 220);  // 1 % of the image's length
    }
  }
}

// lectio-render says in words why it could not draw, takes the picture format from the
// output's name (or refuses it), and draws a range of pages in one run into the files a
// "%d" names, each the picture the page alone gives.
TEST(LectioRender, ReasonsInWordsFormatsAndRanges) {
  kel_test::TempFolder dir;
  const std::string tool = LECTIO_RENDER_PROGRAM;
  const fs::path good = dir.Path() / "good.pdf", text = dir.Path() / "text.pdf";
  const std::string twoPages = doctest::buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 60 40] >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 30 50] >>"});
  writeFile(good, twoPages);
  writeFile(text, "just some words\n");
  auto onePageOf = [](const std::string& box) {
    return doctest::buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] >>"});
  };
  writeFile(dir.Path() / "big.pdf", onePageOf("0 0 14400 14400"));
  // Sides at and just past the bound of the picture files (JPEG's is lower).
  writeFile(dir.Path() / "tall.pdf", onePageOf("0 0 8 65536"));
  writeFile(dir.Path() / "wide.pdf", onePageOf("0 0 65536 8"));
  writeFile(dir.Path() / "edge.pdf", onePageOf("0 0 8 65535"));
  writeFile(dir.Path() / "jpeg.pdf", onePageOf("0 0 8 65501"));
  writeFile(dir.Path() / "jpegEdge.pdf", onePageOf("0 0 8 65500"));
  std::string damaged = twoPages;
  damaged.replace(damaged.find("/Type /Catalog"), 14, "/Type /Garbage");
  damaged = damaged.substr(0, damaged.find("xref"));
  for (char& c : damaged) if (c == 'R') c = 'Q';
  writeFile(dir.Path() / "damaged.pdf", damaged);
  const auto fixtures = readertest::qpdfFixtures(dir.Path(), cases()[0].pdf);
  fs::path locked;
  for (const auto& fixture : fixtures)
    if (fixture.name == "aes256") locked = fixture.path;
  ASSERT_FALSE(locked.empty());
  auto run = [&](const std::string& args) {
    return kel_test::RunCommand("cd '" + dir.Path().string() + "' && timeout 120 " + tool + " " +
                                args + " 2>&1");
  };
  const struct {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"none.pdf 1 72 out.png", 1, "none.pdf: no such file"},
      {"text.pdf 1 72 out.png", 1, "text.pdf: is not a PDF file"},
      {"damaged.pdf 1 72 out.png", 1, "damaged"},
      {"'" + locked.string() + "' 1 72 out.png", 1, "needs a password"},
      {"good.pdf 3 72 out.png", 1, "page 3 out of range: good.pdf has 2 pages"},
      {"good.pdf 2-3 72 out%d.png", 1, "pages 2-3 out of range"},
      {"good.pdf 0 72 out.png", 2, "are not FIRST or FIRST-LAST"},
      {"good.pdf 2-1 72 out%d.png", 2, "comes before"},
      {"good.pdf 1 20000 out.png", 2, "the DPI 20000 is out of range"},
      {"good.pdf 1 abc out.png", 2, "the DPI \"abc\" is not a number"},
      {"good.pdf 1 0 out.png", 2, "out of range"},
      {"good.pdf 1-2 72 out.png", 2, "needs a \"%d\""},
      {"good.pdf 1 72 out.gif", 2, "is not known"},
      {"good.pdf 1 72 out", 2, "is not known"},
      {"good.pdf 1 72 nowhere/out.png", 1, "the folder of nowhere/out.png does not exist"},
      {"big.pdf 1 400 out.png", 1,
       "lectio-render: page 1 (80000 x 80000 pixels) is beyond the raster bound of 2^28 pixels"},
      {"tall.pdf 1 72 out.png", 1,
       "lectio-render: page 1 (8 x 65536 pixels) is beyond the raster bound of 2^28 pixels "
       "(65,535 a side)"},
      {"wide.pdf 1 72 out.bmp", 1, "(65536 x 8 pixels) is beyond the raster bound"},
      {"edge.pdf 1 72 out.tif", 0, ""},
      {"jpeg.pdf 1 72 out.jpg", 1, "(8 x 65501 pixels) is beyond the raster bound of 2^28 "
       "pixels (65,500 a side for JPEG)"},
      {"jpegEdge.pdf 1 72 out.jpg", 0, ""},
      {"good.pdf 1 72", 2, "expected four arguments"},
      {"--help", 0, "FIRST[-LAST]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto result = run(c.args);
    EXPECT_EQ(result.exitCode, c.status) << result.output;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("error "), std::string::npos) << result.output;
  }

  // The format follows the name.
  const struct {
    const char* name;
    std::string magic;
  } formats[] = {{"p.png", "\x89PNG"}, {"p.jpg", "\xFF\xD8\xFF"}, {"p.JPEG", "\xFF\xD8\xFF"},
                 {"p.bmp", "BM"}, {"p.tif", "II*"}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(run(std::string("good.pdf 1 72 ") + f.name).exitCode, 0);
    EXPECT_EQ(readFile(dir.Path() / f.name).substr(0, f.magic.size()), f.magic);
  }

  // A range in one run: the same files as one page at a time.
  ASSERT_EQ(run("good.pdf 1-2 100 range-%d.png").exitCode, 0);
  for (int n = 1; n <= 2; ++n) {
    ASSERT_EQ(run("good.pdf " + std::to_string(n) + " 100 single.png").exitCode, 0);
    EXPECT_EQ(readFile(dir.Path() / ("range-" + std::to_string(n) + ".png")),
              readFile(dir.Path() / "single.png"));
  }
  EXPECT_EQ(readertest::run("identify -format '%w %h' '" + (dir.Path() / "range-2.png").string() + "'"),
            "42 70");
}

// A page-wide inline image of 20 x 20 samples of 400 colours.
std::string ManyColours() {
  std::string hex;
  char sample[8];
  for (int i = 0; i < 400; ++i) {
    std::snprintf(sample, sizeof sample, "%02x%02x%02x", i % 20 * 12, i / 20 * 12, i * 7 % 256);
    hex += sample;
  }
  return "q 200 0 0 200 0 0 cm BI /W 20 /H 20 /CS /RGB /BPC 8 /F /AHx ID " + hex + "> EI Q";
}

// lectio-render packs a PNG in the fewest samples that hold the page: one grey sample a
// pixel for a grey page, a palette for a page of few colours, three samples otherwise; each
// holds the pixels of the same page written as a BMP (three samples a pixel, always).
TEST(LectioRender, PngsHoldThePagePixelsInTheFewestSamples) {
  kel_test::TempFolder dir;
  const std::string tool = LECTIO_RENDER_PROGRAM;
  const struct {
    const char* name;
    std::string content, resources;
    int colourType;  // of the PNG header: 0 grey, 2 RGB, 3 palette
  } cases[] = {
      {"grey", "0.5 g 20 20 100.3 100.3 re f", "", 0},
      {"two colours", "1 0 0 rg 20 20 100.3 100.3 re f 0 0 1 rg 60.2 60.2 100 100 re f", "", 3},
      {"400 colours", ManyColours(), "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = dir.Path() / "page.pdf", png = dir.Path() / "page.png",
                   bmp = dir.Path() / "page.bmp";
    writeFile(pdf, page(c.content, c.resources));
    for (const fs::path& out : {png, bmp})
      ASSERT_EQ(kel_test::RunCommand(tool + " '" + pdf.string() + "' 1 300 '" + out.string() + "'")
                    .exitCode,
                0);
    const std::string header = readFile(png);
    ASSERT_GT(header.size(), 26u);
    EXPECT_EQ(int(header[25]), c.colourType);
    EXPECT_EQ(readertest::run("compare -metric AE '" + png.string() + "' '" + bmp.string() +
                              "' null: 2>&1"),
              "0");
  }
}

// A page of small repeated cells packs to a small PNG (rows that repeat a short period are
// matched, not left as literals) that still holds the page's pixels, as its BMP has them.
TEST(LectioRender, PatternPagesPackSmall) {
  kel_test::TempFolder dir;
  const std::string tool = LECTIO_RENDER_PROGRAM;
  const std::string fill = "/Pattern cs /P scn 0 0 200 200 re f";
  const PatternCase cases[] = {
      {"two flat squares", "/PaintType 1 /BBox [0 0 6 6] /XStep 6 /YStep 6",
       "0.9 0.3 0.1 rg 0 0 3 3 re f 0.1 0.3 0.8 rg 3 3 3 3 re f"},
      {"curve and line, turned",
       "/PaintType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 /Matrix [0.866 0.5 -0.5 0.866 0 0]",
       "0.9 0.3 0.1 rg 0 0 4 4 re f 0.1 0.3 0.8 rg 1 w 4 6 m 8 8 2 8 4 4 c f "
       "0 0.5 0 RG 0 8 m 8 0 l S"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = dir.Path() / "page.pdf", png = dir.Path() / "page.png",
                   bmp = dir.Path() / "page.bmp";
    writeFile(pdf, patternPage(c.dict, c.cell, fill, ""));
    for (const fs::path& out : {png, bmp})
      ASSERT_EQ(kel_test::RunCommand(tool + " '" + pdf.string() + "' 1 288 '" + out.string() + "'")
                    .exitCode,
                0);
    // 800 x 800 pixels, the page's size at 288 dpi (at 300 dpi it is 833.3 pixels, and the
    // cells at their exact scale repeat less closely than when they were stretched over 834):
    // under a bit a pixel (run-length matching alone made 2.5 bits).
    EXPECT_LT(fs::file_size(png), 800u * 800u / 8);
    EXPECT_EQ(readertest::run("compare -metric AE '" + png.string() + "' '" + bmp.string() +
                              "' null: 2>&1"),
              "0");
  }
}

}  // namespace

namespace {

// The .afm file the reader wrote beside an embedded Type 1 program of the given weight,
// and whether its stem is the program's.
std::string metricsBesideType1(int weight, bool* sameStem) {
  const std::string t1 = readFile("/usr/share/fonts/type1/urw-base35/NimbusRoman-Bold.t1");
  std::string pdf = page(kText, "/Font << /F1 5 0 R >>",
                         {"<< /Type /Font /Subtype /Type1 /BaseFont /NimbusRoman-Bold "
                          "/Encoding /WinAnsiEncoding /FirstChar 72 /LastChar 74 /Widths [722 "
                          "/x 500] /FontDescriptor 6 0 R >>",
                          "<< /Type /FontDescriptor /FontName /NimbusRoman-Bold /FontFamily "
                          "/NimbusRoman /FontWeight " + std::to_string(weight) +
                              " /Flags 34 /FontBBox [-168 -341 1000 960] /ItalicAngle 0 "
                              "/Ascent 900 /Descent -200 /CapHeight 676 /StemV 80 "
                              "/MissingWidth 250 /FontFile 7 0 R >>",
                          streamObject("/Length1 " + std::to_string(t1.size()) +
                                           " /Length2 0 /Length3 0",
                                       t1)});
  kel_test::TempFolder work;
  Fonts fonts;
  CLectio reader(fonts.p.get());
  reader.SetTempDirectory(work.Path().wstring());
  if (!reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())))
    return "";
  // A renderer that reads fonts from files: the raster renderer takes programs in memory.
  CNullRenderer renderer;
  reader.DrawPageOnRenderer(&renderer, 0, nullptr);
  fs::path program, metrics;
  for (const auto& entry : fs::recursive_directory_iterator(work.Path())) {
    if (entry.path().extension() == ".pfb_t1") program = entry.path();
    if (entry.path().extension() == ".afm") metrics = entry.path();
  }
  *sameStem = !program.empty() && program.stem() == metrics.stem();
  return metrics.empty() ? "" : readFile(metrics);
}

// A page of a Type 3 font made of 1-bit glyph bitmaps, as TeX's PK fonts are: each glyph
// procedure draws its bitmap as an inline image mask, one sample per glyph unit, and a glyph
// unit is `scale` points. Lines start at fractions of a point, as set text does.
std::string bitmapFontPage(double scale) {
  const char kHex[] = "0123456789ABCDEF";
  std::string charProcs, widths;
  std::vector<std::string> procs;
  for (int g = 0; g < 8; ++g) {
    const int w = 10 + g, h = 14 + g % 3;
    std::string bits;  // rows of a ring with a stem and specks, 1 = ink
    for (int y = 0; y < h; ++y) {
      std::vector<unsigned char> row(size_t(w + 7) / 8);
      for (int x = 0; x < w; ++x) {
        const double dx = (x - (w - 1) / 2.0) / (w / 2.0), dy = (y - (h - 1) / 2.0) / (h / 2.0);
        const double d = dx * dx + dy * dy;
        if ((d > 0.45 && d < 1) || (std::abs(x - (w - 1) / 2.0) < 1.1 && y > h / 3) ||
            (x * 7 + y * 13 + g) % 17 == 0)
          row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      }
      for (unsigned char b : row) bits += {kHex[b >> 4], kHex[b & 15]};
    }
    const std::string sw = std::to_string(w), sh = std::to_string(h);
    procs.push_back(std::to_string(w + 2) + " 0 0 0 " + sw + " " + sh + " d1 q " + sw + " 0 0 " +
                    sh + " 0 0 cm BI /W " + sw + " /H " + sh + " /IM true /D [1 0] /F /AHx ID\n" +
                    bits + ">\nEI Q");
    charProcs += "/g" + std::to_string(g) + " " + std::to_string(6 + g) + " 0 R ";
    widths += std::to_string(w + 2) + " ";
  }
  std::vector<std::string> extra = {
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 20 20] /FontMatrix [1 0 0 1 0 0] "
      "/CharProcs << " + charProcs + ">> /Encoding << /Differences [65 /g0 /g1 /g2 /g3 /g4 /g5 "
      "/g6 /g7] >> /FirstChar 65 /LastChar 72 /Widths [" + widths + "] /Resources << >> >>"};
  for (const std::string& proc : procs) extra.push_back(streamObject("", proc));
  std::string content = "0 g ";
  for (int line = 0; 8 + line * 25 * scale < 180; ++line) {
    char at[64];
    std::snprintf(at, sizeof at, "%.3f %.3f", 4 + std::fmod(line * 0.37, 1.0),
                  8 + line * 25 * scale + line * 0.23);
    content += "BT /T3 " + std::to_string(scale) + " Tf " + at + " Td (";
    for (int k = 0; k < 12; ++k) content += char('A' + (line * 3 + k) % 8);
    content += ") Tj ET ";
  }
  return page(content, "/Font << /T3 5 0 R >>", extra);
}

// Dark pixels (below half intensity) of a peer's picture of the page at 72 dpi.
int peerDarkPixels(const fs::path& folder, const std::string& pdf, bool ghostscript) {
  const fs::path file = folder / "peer.pdf", png = folder / "peer.png";
  writeFile(file, pdf);
  fs::remove(png);
  if (ghostscript)
    readertest::run("gs -q -dSAFER -sDEVICE=png16m -r72 -o " + png.string() + " " +
                    file.string() + " 2>/dev/null");
  else
    readertest::run("mutool draw -q -r 72 -o " + png.string() + " " + file.string() +
                    " 1 2>/dev/null");
  return std::atoi(readertest::run("convert " + png.string() +
                                   " -colorspace Gray -threshold 50% -format "
                                   "'%[fx:round((1-mean)*w*h)]' info:")
                       .c_str());
}

// Glyph bitmaps drawn at and above their own size cover what the peers cover: widened to
// every pixel they touch they would gain a column and a row each (heavier than both).
TEST(RenderAgainstBothPeers, BitmapGlyphsCoverWhatThePeersCover) {
  kel_test::TempFolder dir;
  for (const double scale : {1.0, 1.15, 2.0}) {
    SCOPED_TRACE(scale);
    const std::string pdf = bitmapFontPage(scale);
    const int ours = darkPixels(pdf);
    const int mutool = peerDarkPixels(dir.Path(), pdf, false);
    const int gs = peerDarkPixels(dir.Path(), pdf, true);
    ASSERT_GT(std::min(mutool, gs), 1000);
    EXPECT_LE(ours, std::max(mutool, gs)) << "mutool " << mutool << ", ghostscript " << gs;
    EXPECT_GE(ours, std::min(mutool, gs) * 97 / 100) << "mutool " << mutool << ", ghostscript " << gs;
  }
}

// Glyphs of two Type 3 fonts, each procedure drawing two 16 x 16 inline masks, a full
// square (S) or a two-row bar (b): one font's A draws S then b and its B draws b then b, the
// other font's A b then b. A mask read once and drawn again must be the same mask: taken
// for another place in the glyph, another glyph or another font, the ink would change by
// hundreds of pixels.
TEST(RenderAgainstBothPeers, RepeatedBitmapGlyphsKeepEachOfTheirMasks) {
  const std::string square(64, 'F');
  std::string bar;
  for (int y = 0; y < 16; ++y) bar += (y == 7 || y == 8) ? "FFFF" : "0000";
  auto mask = [](const std::string& hexBits, int y) {
    return "q 16 0 0 16 0 " + std::to_string(y) +
           " cm BI /W 16 /H 16 /IM true /D [1 0] /F /AHx ID\n" + hexBits + ">\nEI Q ";
  };
  auto proc = [&](const std::string& lower, const std::string& upper) {
    return streamObject("", "18 0 0 0 16 34 d1 " + mask(lower, 0) + mask(upper, 18));
  };
  auto font = [](const std::string& procs, int last) {
    return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 16 34] /FontMatrix [1 0 0 1 0 0] "
           "/CharProcs << " + procs + " >> /Encoding << /Differences [65 /a /b] >> "
           "/FirstChar 65 /LastChar " + std::to_string(last) + " /Widths [18 18] "
           "/Resources << >> >>";
  };
  const std::string pdf =
      page("0 g BT /F1 2 Tf 10 10 Td (ABBA) Tj ET BT /F2 2 Tf 10 100 Td (AAA) Tj ET",
           "/Font << /F1 5 0 R /F2 6 0 R >>",
           {font("/a 7 0 R /b 8 0 R", 66), font("/a 9 0 R", 65), proc(square, bar),
            proc(bar, bar), proc(bar, bar)});
  kel_test::TempFolder dir;
  const int ours = darkPixels(pdf);
  const int mutool = peerDarkPixels(dir.Path(), pdf, false);
  const int gs = peerDarkPixels(dir.Path(), pdf, true);
  ASSERT_GT(std::min(mutool, gs), 2000);
  EXPECT_LE(ours, std::max(mutool, gs) * 103 / 100) << "mutool " << mutool << ", ghostscript " << gs;
  EXPECT_GE(ours, std::min(mutool, gs) * 97 / 100) << "mutool " << mutool << ", ghostscript " << gs;
}

}  // namespace

// 300 embedded programs (bare CFF of three families in turn) on one page reach the raster
// renderer in memory: no file is written for them, every line is drawn, and a second
// drawing, for which the programs the caches let go (cairo keeps its last 256 scaled fonts)
// are read from the document again, gives the same pixels.
TEST(RenderText, EmbeddedProgramsAreDrawnFromMemoryAndReadAgainOnceLetGo) {
  const std::string programs[] = {
      cffTable(readFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")),
      cffTable(readFile("/usr/share/fonts/opentype/urw-base35/NimbusRoman-Bold.otf")),
      cffTable(readFile("/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf"))};
  for (const std::string& program : programs) ASSERT_FALSE(program.empty());
  constexpr int kFonts = 300, kLines = 50, kScale = 3;
  std::string fonts, content = "BT\n";
  std::vector<std::string> objects;
  for (int i = 0; i < kFonts; ++i) {
    const int font = 5 + 3 * i;
    fonts += "/F" + std::to_string(i) + " " + std::to_string(font) + " 0 R ";
    content += "/F" + std::to_string(i) + " 3 Tf 1 0 0 1 " + std::to_string(2 + 33 * (i / kLines)) +
               " " + std::to_string(197 - 4 * (i % kLines)) + " Tm (Hamburg) Tj\n";
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Bench" + std::to_string(i) +
                      " /Encoding /WinAnsiEncoding /FontDescriptor " + std::to_string(font + 1) +
                      " 0 R >>");
    objects.push_back("<< /Type /FontDescriptor /FontName /Bench" + std::to_string(i) +
                      " /Flags 34 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 "
                      "/Descent -200 /CapHeight 700 /StemV 80 /FontFile3 " +
                      std::to_string(font + 2) + " 0 R >>");
    objects.push_back(streamObject("/Subtype /Type1C", programs[i % 3]));
  }
  content += "ET";
  std::string pdf = page(content, "/Font << " + fonts + ">>", objects);
  kel_test::TempFolder work;
  Fonts installedFonts;
  CLectio reader(installedFonts.p.get());
  reader.SetTempDirectory(work.Path().wstring());
  ASSERT_TRUE(
      reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())));
  constexpr int kPixels = kSide * kScale;
  std::unique_ptr<unsigned char[]> first(reader.ConvertToPixels(0, kPixels, kPixels));
  std::unique_ptr<unsigned char[]> second(reader.ConvertToPixels(0, kPixels, kPixels));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(std::memcmp(first.get(), second.get(), size_t(kPixels) * kPixels * 4), 0);
  for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
    if (entry.is_regular_file()) ADD_FAILURE() << "a file was written: " << entry.path();
  int linesWithInk = 0;
  for (int i = 0; i < kFonts; ++i) {
    const int x0 = kScale * (2 + 33 * (i / kLines)),
              baseline = kScale * (kSide - (197 - 4 * (i % kLines)));
    int dark = 0;
    for (int y = baseline - 2 * kScale; y <= baseline; ++y)
      for (int x = x0; x < x0 + 10 * kScale; ++x)
        dark += first[(size_t(y) * kPixels + size_t(x)) * 4 + 1] < 200;
    linesWithInk += dark > 0;
  }
  EXPECT_EQ(linesWithInk, kFonts);
}

TEST(RenderText, AnEmbeddedType1ProgramGetsItsMetricsBesideIt) {
  bool sameStem = false;
  const std::string bold = metricsBesideType1(700, &sameStem);
  EXPECT_TRUE(sameStem);
  EXPECT_EQ(bold.rfind("StartFontMetrics 3.0\nFontName NimbusRoman-Bold\nFamilyName NimbusRoman\n"
                       "Weight Bold\nItalicAngle 0\nFontBBox -168 -341 1000 960\n"
                       "CapHeight 676\nXHeight 0\nAscender 900\nDescender -200\nStdHW 0\n"
                       "StdHV 80\n",
                       0),
            0u)
      << bold;
  // Widths from code 72 on: a non-number takes the descriptor's MissingWidth; names from
  // the encoding.
  EXPECT_NE(bold.find("StartCharMetrics 3\nC 72 ; WX 722 ; N H ;\nC 73 ; WX 250 ; N I ;\n"
                      "C 74 ; WX 500 ; N J ;\nEndCharMetrics\n"),
            std::string::npos)
      << bold;
  const std::string medium = metricsBesideType1(549, &sameStem);
  EXPECT_NE(medium.find("FamilyName NimbusRoman\nItalicAngle 0\n"), std::string::npos) << medium;
  const std::string semibold = metricsBesideType1(550, &sameStem);
  EXPECT_TRUE(sameStem);
  EXPECT_NE(semibold.find("FamilyName NimbusRoman\nWeight Bold\nItalicAngle 0\n"),
            std::string::npos)
      << semibold;
}

// Ink of a picture: the sum over its pixels of how far the green sample is below white, in
// whole pixels, from ImageMagick's mean of the channel.
double inkOfPicture(const fs::path& png, double pixels) {
  const std::string mean = readertest::run("convert " + png.string() +
                                           " -channel G -separate -format '%[fx:mean]' info:");
  return (1 - std::atof(mean.c_str())) * pixels;
}

double inkOfOurs(const std::string& pdf) {
  const std::vector<uint8_t> pixels = ourPixels(pdf);
  double ink = 0;
  for (size_t i = 1; i < pixels.size(); i += 4) ink += (255 - pixels[i]) / 255.0;
  return ink;
}

// Small text carries as much ink as its glyphs' area, which ghostscript measures when it
// draws the page sixteen times finer; at 72 dpi the peers fall either side of it (mutool
// a little lighter, ghostscript heavier). Glyph images made with curves cut to a fixed
// fraction of a pixel came out 2 to 4 % lighter below 8 points.
TEST(RenderAgainstBothPeers, SmallTextCarriesTheInkOfItsGlyphs) {
  kel_test::TempFolder dir;
  const fs::path pdf = dir.Path() / "page.pdf", fine = dir.Path() / "fine.png",
                 m = dir.Path() / "m.png", g = dir.Path() / "g.png";
  const double pixels = double(kSide) * kSide;
  const std::string gs = "gs -q -dSAFER -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sDEVICE=png16m ";
  for (const char* font : {"Helvetica", "Times-Roman"}) {
    for (int size : {5, 6, 7, 10, 16}) {
      SCOPED_TRACE(std::string(font) + " at " + std::to_string(size) + " points");
      std::string lines;
      for (int i = 0; i < 9; ++i) lines += " (Sphinx of black quartz, judge my vow 0123456789) '";
      const std::string file = page(
          "BT /F1 " + std::to_string(size) + " Tf 20 TL 6 185 Td" + lines + " ET",
          std::string("/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /") + font + " >> >>");
      writeFile(pdf, file);
      readertest::run(gs + "-r1152 -o " + fine.string() + " " + pdf.string());
      readertest::run(gs + "-r72 -o " + g.string() + " " + pdf.string());
      readertest::run("mutool draw -q -r 72 -A 8 -o " + m.string() + " " + pdf.string() +
                      " 1 2>/dev/null");
      const double area = inkOfPicture(fine, pixels), ours = inkOfOurs(file);
      const double byMutool = inkOfPicture(m, pixels), byGs = inkOfPicture(g, pixels);
      ASSERT_GT(area, 100);
      EXPECT_NEAR(ours / area, 1, 0.015) << "ours " << ours << ", area " << area;
      // Beside the peers by no more than they differ from each other (or 1 %: above 8
      // pixels to the em glyph images still lose up to that much).
      const double spread = std::max(std::fabs(byMutool - byGs), 0.01 * area);
      EXPECT_GE(ours, std::min(byMutool, byGs) - spread)
          << "mutool " << byMutool << ", gs " << byGs;
      EXPECT_LE(ours, std::max(byMutool, byGs) + spread)
          << "mutool " << byMutool << ", gs " << byGs;
    }
  }
}

// Stroked text keeps the line width and dashes of user space, whatever the transform does to
// the glyphs: under a scale that differs along the axes, or the same along both (strokes were
// as wide as unscaled ones there, two to three times the ink).
TEST(RenderAgainstBothPeers, StrokedTextKeepsTheLineWidthOfUserSpace) {
  kel_test::TempFolder dir;
  const fs::path pdf = dir.Path() / "page.pdf", m = dir.Path() / "m.png", g = dir.Path() / "g.png";
  const double pixels = double(kSide) * kSide;
  const std::pair<const char*, const char*> cases[] = {
      {"squeezed upright", "1 0 0 0.3 0 40"},
      {"squeezed sideways", "0.4 0 0 1.2 10 0"},
      {"halved", "0.5 0 0 0.5 0 40"},
      {"turned and halved", "0.35 0.35 -0.35 0.35 80 10"},
      {"halved, dashed", "0.5 0 0 0.5 0 40 cm [6 3] 0 d 1 0 0 1 0 0"},
  };
  for (const auto& [name, matrix] : cases) {
    SCOPED_TRACE(name);
    const std::string file =
        page(std::string("q ") + matrix + " cm 0 g 4 w 0 j BT /F1 90 Tf 1 Tr 10 60 Td (VWM) Tj ET Q",
             "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
    writeFile(pdf, file);
    readertest::run("gs -q -dSAFER -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sDEVICE=png16m "
                    "-r72 -o " + g.string() + " " + pdf.string());
    readertest::run("mutool draw -q -r 72 -A 8 -o " + m.string() + " " + pdf.string() +
                    " 1 2>/dev/null");
    const double ours = inkOfOurs(file);
    const double byMutool = inkOfPicture(m, pixels), byGs = inkOfPicture(g, pixels);
    ASSERT_GT(byMutool, 100);
    // Beside the peers by no more than they differ from each other, or a tenth.
    const double spread = std::max(std::fabs(byMutool - byGs), 0.1 * byMutool);
    EXPECT_GE(ours, std::min(byMutool, byGs) - spread) << "mutool " << byMutool << ", gs " << byGs;
    EXPECT_LE(ours, std::max(byMutool, byGs) + spread) << "mutool " << byMutool << ", gs " << byGs;
  }
}

// A text clip set after stroked text clips to its own glyphs only: the outline of the last
// glyph stroked stayed the renderer's path and joined the next text clip, so a fill through
// that clip filled the stroked glyph too. Stroked (mode 1) and filled and stroked (mode 2)
// text, then a clip of other text (mode 7) and a red fill over the page.
TEST(RenderAgainstBothPeers, TextClipsAfterStrokedTextLeaveTheStrokedGlyphsOut) {
  auto shown = [](const char* mode) {
    return page(std::string("0 g 2 w BT /F1 96 Tf ") + mode +
                    " Tr 20 110 Td (5) Tj ET q BT /F2 16 Tf 7 Tr 100 120 Td (1J) Tj ET 1 0 0 rg "
                    "0 0 200 200 re f Q",
                "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-BoldItalic >> "
                "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >> >>");
  };
  expectPeersAgree({{"stroked", shown("1")}, {"filled and stroked", shown("2")}},
                   // The peers differ by up to 460 pixels at the strokes' edges; the stroked
                   // glyph filled through the clip adds some 1,000.
                   800);
}

// Small pages that the page generator (bench/pagegen) found drawn unlike both peers, kept
// as found after shrinking; each must agree with mutool and ghostscript to a few pixels.
TEST(RenderAgainstBothPeers, GeneratedPagesAgree) {
  // A Type 3 font of one triangle glyph, shown with the words below.
  auto type3Page = [](const std::string& text) {
    return page("0 0 1 rg " + text, "/Font << /T 5 0 R >>",
                {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
                 "[0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding "
                 "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1000] >>",
                 streamObject("", "1000 0 0 0 1000 1000 d1 0 0 m 1000 0 l 500 1000 l h f")});
  };
  // Three colours, red, green and blue, under a soft mask of four opaque samples.
  const std::string thirds =
      page("q 180 0 0 60 10 70 cm /I Do Q", "/XObject << /I 5 0 R >>",
           {streamObject("/Type /XObject /Subtype /Image /Width 3 /Height 1 /ColorSpace "
                         "/DeviceRGB /BitsPerComponent 8 /SMask 6 0 R",
                         std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff", 9)),
            streamObject("/Type /XObject /Subtype /Image /Width 4 /Height 1 /ColorSpace "
                         "/DeviceGray /BitsPerComponent 8",
                         std::string(4, '\xff'))});
  // A group that sees the grey page: its square's Exclusion mixes with the grey. The page
  // around the group's box (and a form matrix's turn) must stay grey.
  auto groupOverGrey = [](const std::string& group, const std::string& paint,
                          const std::string& box = "/BBox [0 0 200 200]") {
    return page("0.55 g 0 0 200 200 re f q " + paint + " /G Do Q",
                "/XObject << /G 5 0 R >> /ExtGState << /X << /BM /Exclusion >> "
                "/A << /ca 0.6 >> >>",
                {streamObject("/Type /XObject /Subtype /Form " + box + " /Group << /S "
                              "/Transparency " + group + " >> /Resources << /ExtGState << /X "
                              "<< /BM /Exclusion >> >> >>",
                              "/X gs 0.8 0.9 0.4 rg 40 40 120 120 re f")});
  };
  // A group painted half opaque with Hue, Saturation, Color and Luminosity, over the bare
  // page (where its colours show unblended) and across a grey bar.
  std::string hslContent = "0.5 g 0 150 200 30 re f ", hslStates;
  const char* hslModes[] = {"Hue", "Saturation", "Color", "Luminosity"};
  for (int i = 0; i < 4; ++i) {
    hslContent += "q /B" + std::to_string(i) + " gs 1 0 0 1 " + std::to_string(48 * i) +
                  " 0 cm /G Do Q ";
    hslStates += "/B" + std::to_string(i) + " << /BM /" + hslModes[i] + " /ca 0.5 >> ";
  }
  const std::string hslOverBarePage =
      page(hslContent, "/XObject << /G 5 0 R >> /ExtGState << " + hslStates + ">>",
           {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                         "/Transparency /I true >>",
                         "0.1 0.9 0.2 rg 10 10 36 180 re f 0.1 0.2 0.9 rg 10 60 36 30 re f")});
  // A non-isolated group over a grey page with a blue corner, whose drawing blends with them
  // (Exclusion, Screen, half opaque), painted with another blend mode: what lay below is
  // taken out of the group before it is painted. In a knockout group too the fills blend
  // with the page.
  auto blendedGroupOverGrey = [](const std::string& paint, const std::string& inner,
                                 const std::string& group = "/I false") {
    return page("0.55 g 0 0 200 200 re f 0.2 0.3 0.8 rg 0 0 100 100 re f q /P gs /G Do Q",
                "/XObject << /G 5 0 R >> /ExtGState << /P << " + paint + " >> >>",
                {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                              "/Transparency " + group + " >> /Resources << /ExtGState << /X << /BM "
                              "/Exclusion >> /A << /ca 0.5 >> /S << /BM /Screen /ca 0.7 >> /H << /BM /Hue "
                              "/ca 0.9 >> >> >>",
                              inner)});
  };
  // A six-by-nine image under a soft mask of two by eleven samples: no common grid of a
  // few times either size.
  std::string checks, fade;
  for (int i = 0; i < 6 * 9; ++i) checks += char((i % 6 + i / 6) % 2 ? 0x30 : 0xd0);
  for (int i = 0; i < 2 * 11; ++i) fade += char(i * 12);
  const std::string oddGrids =
      page("q 120 0 0 170 20 15 cm /I Do Q", "/XObject << /I 5 0 R >>",
           {streamObject("/Type /XObject /Subtype /Image /Width 6 /Height 9 /ColorSpace "
                         "/DeviceGray /BitsPerComponent 8 /SMask 6 0 R",
                         checks),
            streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 11 /ColorSpace "
                         "/DeviceGray /BitsPerComponent 8",
                         fade)});
  // Meshes whose t runs from 0 (bottom) to 1 (top) into a function that bends: red t^4 and
  // blue 1 - t^4 (blending the corners' colours gives an even purple halfway up instead of
  // almost blue): a Coons patch over the square 20..180 and a triangle. The peers' own
  // gradients differ by a step here and there (500 pixels).
  auto be16 = [](std::string* out, double unit) {
    const unsigned v = unsigned(std::lround(std::clamp(unit, 0.0, 1.0) * 65535));
    *out += char(v >> 8);
    *out += char(v & 0xff);
  };
  std::string patch(1, '\0'), triangle;
  const int edge[12][2] = {{20, 20},   {20, 73},   {20, 127}, {20, 180}, {73, 180},  {127, 180},
                           {180, 180}, {180, 127}, {180, 73}, {180, 20}, {127, 20}, {73, 20}};
  for (const auto& point : edge) be16(&patch, point[0] / 200.0), be16(&patch, point[1] / 200.0);
  for (double t : {0.0, 1.0, 1.0, 0.0}) be16(&patch, t);
  const double corners[3][3] = {{20, 20, 0}, {180, 20, 0}, {100, 180, 1}};
  for (const auto& corner : corners) {
    triangle += '\0';
    be16(&triangle, corner[0] / 200.0), be16(&triangle, corner[1] / 200.0), be16(&triangle, corner[2]);
  }
  auto meshPage = [](int type, const std::string& data) {
    return page("/S sh", "/Shading << /S 5 0 R >>",
                {streamObject("/ShadingType " + std::to_string(type) +
                                  " /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                  "/BitsPerComponent 16 /BitsPerFlag 8 /Decode [0 200 0 200 0 1] "
                                  "/Function 6 0 R",
                              data),
                 streamObject("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1]",
                              "{ dup mul dup mul dup 0 exch 1 exch sub }")});
  };
  const struct {
    const char* name;
    std::string pdf;
    int limit = 100;
  } cases[] = {
      {"a soft mask on grids with no small common multiple", oddGrids},
      {"a patch mesh colours each point from its own t", meshPage(6, patch), 1500},
      {"a triangle mesh colours each point from its own t", meshPage(4, triangle), 1500},
      {"a shading turned upside down in a moved form stays in place",
       page("q /F Do Q", "/XObject << /F 5 0 R >>",
            {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 150 150] /Matrix [1 0 0 1 "
                          "30 20] /Resources << /Shading << /S << /ShadingType 2 /ColorSpace "
                          "/DeviceRGB /Coords [0 0 150 0] /Function << /FunctionType 2 "
                          "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>",
                          "1 0 0 -1 0 150 cm /S sh")})},
      {"an image's own soft mask takes the place of the graphics state's",
       page("q /M gs 120 0 0 120 40 40 cm /I Do Q",
            "/XObject << /I 5 0 R >> /ExtGState << /M << /SMask << /Type /Mask /S /Alpha "
            "/G 7 0 R >> >> >>",
            {streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                          "/DeviceGray /BitsPerComponent 8 /SMask 6 0 R",
                          std::string("\x20\x90", 2)),
             streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                          "/DeviceGray /BitsPerComponent 8",
                          std::string(2, '\xff')),
             streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                          "/Transparency >>",
                          "0 g 0 0 90 90 re f")})},
      {"an image with a stencil mask takes the fill alpha",
       page("q /A gs 120 0 0 120 40 40 cm /I Do Q",
            "/XObject << /I 5 0 R >> /ExtGState << /A << /ca 0.4 >> >>",
            {streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                          "/DeviceGray /BitsPerComponent 8 /Mask 6 0 R",
                          std::string("\x00\x60", 2)),
             streamObject("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ImageMask true "
                          "/BitsPerComponent 1",
                          std::string("\x40\x80", 2))})},
      {"invisible Type 3 text paints nothing",
       type3Page("BT /T 80 Tf 3 Tr 10 10 Td (aa) Tj ET")},
      {"a soft mask on another grid keeps the image's edges", thirds},
      {"groups painted with the modes of hue, saturation, colour and luminosity",
       hslOverBarePage},
      {"blending inside a non-isolated group sees the page", groupOverGrey("/I false", "")},
      {"a non-isolated group painted with Multiply",
       blendedGroupOverGrey("/BM /Multiply /ca 0.7", "/X gs 0.8 0.9 0.4 rg 40 40 120 120 re f "
                                                      "/A gs 0.9 0.1 0.1 rg 20 120 100 50 re f")},
      {"a non-isolated group painted with Screen",
       blendedGroupOverGrey("/BM /Screen", "/S gs 0.8 0.2 0.4 rg 40 40 120 120 re f "
                                           "0.1 0.1 0.9 rg 20 120 100 50 re f")},
      {"a non-isolated knockout group's fills blend with the page below it",
       blendedGroupOverGrey("/ca 0.6", "/X gs 0.8 0.9 0.4 rg 40 40 120 70 re f "
                                       "0.9 0.1 0.1 rg 20 120 100 50 re f",
                            "/I false /K true")},
      {"a non-isolated group painted with Screen, drawn with Hue",
       blendedGroupOverGrey("/BM /Screen /ca 0.66", "/H gs 0.8 0.4 0.5 rg 20 20 m 180 60 l "
                                                    "100 190 l h f")},
      {"a non-isolated knockout group painted with Darken",
       blendedGroupOverGrey("/BM /Darken /ca 0.75", "/X gs 0.2 0.9 0.1 rg 40 40 120 70 re f "
                                                    "0.8 g 20 90 100 70 re f",
                            "/I false /K true")},
      {"a non-isolated knockout group over half-opaque drawing on the bare page",
       page("/A gs 0.2 0.3 0.8 rg 0 0 100 200 re f /N gs 0.55 g 100 0 100 60 re f q /A gs /G Do Q",
            "/XObject << /G 5 0 R >> /ExtGState << /N << /ca 1 >> /A << /ca 0.5 >> >>",
            {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                          "/Transparency /I false /K true >> /Resources << /ExtGState << /M << "
                          "/BM /Multiply /ca 0.6 >> >> >>",
                          "/M gs 0.8 0.9 0.4 rg 40 40 120 50 re f 0.9 0.1 0.1 rg 20 120 60 30 "
                          "re f 0.1 0.9 0.1 rg 120 120 60 30 re f 0.9 0.9 0.1 rg 20 160 160 "
                          "30 re f")})},
      {"a non-isolated group painted with Luminosity",
       blendedGroupOverGrey("/BM /Luminosity /ca 0.8",
                            "/S gs 0.8 0.2 0.4 rg 40 40 120 120 re f")},
      {"a non-isolated group painted half opaque", groupOverGrey("/I false", "/A gs")},
      {"an isolated group blends with nothing", groupOverGrey("/I true", "/A gs")},
      {"a non-isolated group in a small turned box leaves the page around it",
       groupOverGrey("/I false", "/A gs", "/BBox [50 50 150 150] /Matrix [0.8 0.6 -0.6 0.8 80 -40]")},
  };
  kel_test::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(differsFromBothPeers(dir.Path(), c.pdf), c.limit);
  }
}

// Non-isolated groups over a grey page with a blue corner, or over half-opaque blue on the
// bare page, whose drawing must see all that lies below them: under a soft mask a group
// replaces what is below it in proportion to the mask (not laid over it again), and the
// groups inside one painted with another blend mode blend with the page too.
TEST(RenderAgainstBothPeers, NonIsolatedGroupsSeeWhatLiesBelowThem) {
  const std::string states =
      "/ExtGState << /X << /BM /Exclusion >> /A << /ca 0.5 >> /S << /BM /Screen /ca 0.7 >> "
      "/M << /BM /Multiply >> /D << /BM /Difference /ca 0.8 >> /L << /BM /Luminosity >> "
      "/K << /SMask << /S /Luminosity /G 8 0 R >> >> >>";
  // Forms 5, 6 and 7, each a group that may draw the next; 8 is a soft mask of a grey
  // square with a white band.
  auto groups = [&](const std::string& below, const std::string& paint,
                    const std::array<std::string, 3>& content,
                    const std::array<std::string, 3>& kind, const std::string& moved = "") {
    std::vector<std::string> objects;
    for (int i = 0; i < 3; ++i)
      objects.push_back(streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] " +
                                         (i == 1 ? moved : "") + " /Group << /S /Transparency " +
                                         kind[size_t(i)] + " >> /Resources << /XObject << /G " +
                                         std::to_string(6 + i) + " 0 R >> " + states + " >>",
                                     content[size_t(i)]));
    objects.push_back(
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group "
                     "<< /S /Transparency /CS /DeviceRGB >>",
                     "0.4 g 0 0 200 200 re f 1 g 0 0 90 200 re f"));
    return page(below + " q " + paint + " /G Do Q", "/XObject << /G 5 0 R >> " + states, objects);
  };
  const std::string grey = "0.55 g 0 0 200 200 re f 0.2 0.3 0.8 rg 0 0 100 100 re f";
  const std::string halfBlue = "q /A gs 0.2 0.3 0.8 rg 0 0 100 200 re f Q";
  const std::string square = "0.9 0.8 0.3 rg 20 20 100 100 re f";
  const std::string excluded = "/X gs 0.8 0.9 0.4 rg 60 60 120 120 re f";
  const std::string none = "/I false", isolated = "/I true";
  expectPeersAgree(
      {
          {"a group under a soft mask over half-opaque drawing",
           groups(halfBlue, "/K gs", {"1 0 0 rg 60 60 80 80 re f", "", ""}, {none, none, none})},
          {"a group inside a group painted with Multiply",
           groups(grey, "/M gs", {square + " /G Do", excluded, ""}, {none, none, none})},
          {"a half-opaque group inside a group painted with Screen",
           groups(grey, "/S gs", {"/A gs " + square + " /A gs /G Do", excluded, ""},
                  {none, none, none})},
          {"a group painted with Exclusion inside one painted with Multiply",
           groups(grey, "/M gs", {square + " /X gs /G Do", excluded, ""}, {none, none, none})},
          // One fill: where the fills of such a knockout group overlap, the peers differ.
          {"a knockout group inside a group painted with Multiply",
           groups(grey, "/M gs", {square + " /G Do", excluded, ""}, {none, "/I false /K true", none})},
          {"three groups, the middle one clipped and moved",
           groups(grey, "/M gs",
                  {square + " q 30 30 150 150 re W n /G Do Q",
                   "/A gs 0.1 0.7 0.2 rg 40 40 100 60 re f /D gs /G Do",
                   excluded + " /L gs 0.9 0.1 0.1 rg 100 20 50 150 re f"},
                  {none, none, none}, "/Matrix [1 0 0 1 5 -5]")},
          {"a group under a soft mask inside one painted with Screen",
           groups(halfBlue, "/S gs",
                  {"0.9 0.2 0.3 rg 20 20 100 100 re f /K gs /G Do", excluded, ""},
                  {none, none, none})},
          {"an isolated group inside one painted with Multiply, holding a non-isolated one",
           groups(grey, "/M gs",
                  {square + " /G Do", "0.3 0.8 0.3 rg 50 50 40 100 re f /M gs /G Do", excluded},
                  {none, isolated, none})},
      },
      100);
}

// Isolated groups whose blending space is grey, over red, green and blue: their drawing
// composes in grey (Hue, Saturation and Color keep the grey below, Luminosity takes the
// drawing's), and the grey layer is painted onto the colours of the page. A non-isolated
// group blends in the space of what lies below it, as both peers draw it.
TEST(RenderAgainstBothPeers, IsolatedGroupsBlendingInGreyComposeInGrey) {
  const std::string below =
      "0.9 0.2 0.1 rg 0 0 100 200 re f 0.1 0.3 0.8 rg 100 0 100 100 re f "
      "0.3 0.7 0.2 rg 100 100 100 100 re f ";
  auto group = [&](const std::string& paint, const std::string& kind, const std::string& mode) {
    const std::string states =
        "/ExtGState << /M << /BM /" + mode + " >> /A << /BM /" + mode + " /ca 0.6 >> >>";
    return page(below + "q " + paint + " /G Do Q", "/XObject << /G 5 0 R >> " + states,
                {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S "
                              "/Transparency /CS /DeviceGray " +
                                  kind + " >> /Resources << " + states + " >>",
                              "0.8 0.8 0.2 rg 20 20 100 100 re f /M gs 0.2 0.4 0.9 rg 60 60 "
                              "120 80 re f")});
  };
  std::vector<NamedPage> pages;
  std::vector<std::string> names;
  names.reserve(16);  // the pages point into it
  for (const char* mode : {"Hue", "Saturation", "Color", "Luminosity", "Normal"}) {
    pages.push_back({mode, group("", "/I true", mode)});
    names.push_back(std::string(mode) + ", painted half opaque with it");
    pages.push_back({names.back().c_str(), group("/A gs", "/I true", mode)});
    names.push_back(std::string(mode) + ", non-isolated");
    pages.push_back({names.back().c_str(), group("", "/I false", mode)});
  }
  pages.push_back({"Hue, knockout", group("", "/I true /K true", "Hue")});
  expectPeersAgree(pages, 100);
}

// [10 0 16] repeats as on 10, off 0, on 16, off 10, on 0, off 16: under round caps the
// second "on" of length 0 is a dot, at x = 56 on this line (ghostscript's dots and mutool's
// differ from each other by a few hundred edge pixels, so the dot itself is judged).
TEST(RenderStrokes, DashesOfLengthZeroUnderRoundCapsAreDots) {
  const std::string pdf = page("0 0 0 RG 8 w 1 J [10 0 16] 0 d 20 100 m 180 100 l S", "");
  Fonts fonts;
  CLectio reader(fonts.p.get());
  std::string bytes = pdf;
  ASSERT_TRUE(reader.LoadFromMemory(reinterpret_cast<unsigned char*>(bytes.data()),
                                    unsigned(bytes.size())));
  std::unique_ptr<unsigned char[]> pixels(reader.ConvertToPixels(0, kSide, kSide));
  ASSERT_TRUE(pixels);
  EXPECT_LT(pixels[(size_t(99) * kSide + 56) * 4 + 1], 64);
  kel_test::TempFolder dir;
  const fs::path file = dir.Path() / "dots.pdf", theirs = dir.Path() / "mutool.png";
  writeFile(file, pdf);
  readertest::run("mutool draw -q -r 72 -A 8 -o " + theirs.string() + " " + file.string() +
                  " 1 2>/dev/null");
  EXPECT_LT(std::atof(kel_test::RunCommand("convert " + theirs.string() +
                                           " -format '%[fx:p{56,99}.g]' info:")
                          .output.c_str()),
            0.25);
}

// Dashed strokes painted with a tiling or a shading pattern keep their gaps, as a plain
// colour's do: the pattern shows through the dashes' outline, not the whole path's.
TEST(RenderAgainstBothPeers, DashedStrokesPaintedWithPatternsKeepTheirGaps) {
  const std::string tiling = streamObject(
      "/PatternType 1 /TilingType 1 /PaintType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
      "/Resources << >>",
      "1 0 0 rg 0 0 5 10 re f 0 0 1 rg 5 0 5 10 re f");
  const std::string shading =
      "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [20 0 180 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";
  auto dashed = [&](const std::string& pattern, const std::string& stroke) {
    return page("/Pattern CS /P SCN " + stroke, "/Pattern << /P 5 0 R >>", {pattern});
  };
  const std::string lines = "10 w [10 20] 0 d 20 40 m 180 40 l S [10 20] 5 d 30 100 140 70 re S";
  // Stroked solid, each page differs from both peers by some 3,000 pixels in the gaps; the
  // peers differ from each other by up to 800 on the turned page.
  expectPeersAgree({{"a tiling pattern", dashed(tiling, lines)},
                    {"a shading pattern", dashed(shading, lines)},
                    {"a tiling pattern, turned and scaled",
                     dashed(tiling, "q 0.8 0.6 -0.6 0.8 60 -20 cm 1 0 0 0.8 0 0 cm " + lines +
                                        " Q")}},
                   1000);
}

// A Type 3 font of two 16 x 20 bitmap glyphs (an inline mask, and a mask XObject of the
// font's resources) shown in black and red, at two sizes, stretched, turned, half
// transparent, and in clip mode 7 (where a mask paints nothing). In one font, each glyph
// after its first use is painted again from the mask its procedure painted; it must give the
// page where each use is the first of its font (each in a font object of its own): another
// colour, size, place or mode taken for the first use's would change the pixels.
TEST(RenderText, Type3GlyphsPaintedAgainMatchTheirFirstPainting) {
  std::string bits;
  for (int y = 0; y < 20; ++y) {
    const unsigned row = (y < 3 || y > 16) ? 0x7FFEu : (0x6006u | (y % 5 == 0 ? 0x0FF0u : 0u));
    char hexRow[5];
    std::snprintf(hexRow, sizeof hexRow, "%04X", row);
    bits += hexRow;
  }
  const std::string glyphStart = "18 0 0 0 16 20 d1 q 16 0 0 20 0 0 cm ";
  std::vector<std::string> objects = {
      streamObject("",
                   glyphStart + "BI /W 16 /H 20 /IM true /D [1 0] /F /AHx ID\n" + bits + ">\nEI Q"),
      streamObject("", glyphStart + "/M Do Q"),
      streamObject("/Type /XObject /Subtype /Image /Width 16 /Height 20 /ImageMask true "
                   "/Decode [1 0] /Filter /ASCIIHexDecode",
                   bits + ">")};
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 16 20] /FontMatrix [0.05 0 0 0.05 0 0] "
      "/CharProcs << /a 5 0 R /b 6 0 R >> /Encoding << /Differences [65 /a /b] >> "
      "/FirstChar 65 /LastChar 66 /Widths [18 18] /Resources << /XObject << /M 7 0 R >> >> >>";
  // Each use names its font "%": /F0 on the page of one font, its own on the other.
  const std::string uses[] = {
      "0 g BT % 9 Tf 10 10 Td (A) Tj ET",
      "0 g BT % 9 Tf 30.3 10.7 Td (B) Tj ET",
      "0 g BT % 9 Tf 50.5 10.2 Td (A) Tj ET",
      "0 g BT % 9 Tf 70.6 10.4 Td (B) Tj ET",
      "1 0 0 rg BT % 9 Tf 90.4 10.9 Td (A) Tj ET",
      "1 0 0 rg BT % 9 Tf 110.1 10 Td (B) Tj ET",
      "0 g BT % 14 Tf 10 60.3 Td (A) Tj ET",
      "0 g BT % 14 Tf 40.7 60 Td (B) Tj ET",
      "0 g BT % 9 Tf 150 Tz 80 60 Td (A) Tj ET",
      "0 g BT % 12 Tf 0.8 0.6 -0.6 0.8 130 60 Tm (B) Tj ET",
      "/H gs 0 g BT % 9 Tf 160 60 Td (A) Tj ET",
      "0 g BT 7 Tr % 20 Tf 10 120 Td (A) Tj ET 0 0 1 rg 100 100 100 100 re f"};
  std::string oneFont, ownFonts, fontNames;
  for (size_t i = 0; i < std::size(uses); ++i) {
    const std::string name = "/F" + std::to_string(i);
    std::string one = uses[i], own = uses[i];
    one.replace(one.find('%'), 1, "/F0");
    own.replace(own.find('%'), 1, name);
    oneFont += "q " + one + " Q ";
    ownFonts += "q " + own + " Q ";
    fontNames += name + " " + std::to_string(8 + i) + " 0 R ";
    objects.push_back(font);
  }
  const std::string resources = "/Font << " + fontNames + ">> /ExtGState << /H << /ca 0.5 >> >>";
  const std::vector<uint8_t> repainted = ourPixels(page(oneFont, resources, objects));
  const std::vector<uint8_t> firstUses = ourPixels(page(ownFonts, resources, objects));
  ASSERT_EQ(repainted.size(), size_t(kSide) * kSide * 4);
  ASSERT_EQ(firstUses.size(), repainted.size());
  int dark = 0, differing = 0;
  for (size_t i = 0; i < repainted.size(); i += 4) {
    dark += repainted[i + 1] < 128;
    differing += std::memcmp(&repainted[i], &firstUses[i], 4) != 0;
  }
  EXPECT_GT(dark, 300);
  EXPECT_EQ(differing, 0);
}

// Everything drawn inside a clip that is an upright rectangle between pixels covers the
// pixels its edges cross, as the peers clip: laid one over another, a light fill or picture
// over a dark one must not let the dark one show through along the edges.
TEST(RenderAgainstBothPeers, DrawingInsideAnUprightClipCoversItsEdgePixelsWhole) {
  const std::string darkThenLight = "0.1 g 0 0 200 200 re f 1 1 0 rg 0 0 200 200 re f";
  expectPeersAgree(
      {
          {"fills under a clip rectangle",
           page("q 20.3 30.6 130.4 139.6 re W n " + darkThenLight + " Q", "")},
          {"the rectangle drawn as four lines the other way round",
           page("q 20.3 30.6 m 20.3 170.2 l 150.7 170.2 l 150.7 30.6 l h W n " + darkThenLight +
                    " Q",
                "")},
          {"the rectangle under a quarter turn",
           page("q 0 1 -1 0 200 0 cm 20.3 30.6 130.4 139.6 re W n " + darkThenLight + " Q", "")},
          {"pictures in a form whose box falls between pixels",
           page("/F Do", "/XObject << /F 5 0 R >>",
                {streamObject("/Type /XObject /Subtype /Form /BBox [20.3 30.6 150.7 170.2]",
                              "q 200 0 0 200 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 1A> "
                              "EI Q q 200 0 0 200 0 0 cm BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx "
                              "ID FFFF00 00FFFF FF80FF FFFF80> EI Q")})},
      },
      // Along the edges alone, 540 pixels.
      60);
}

// A smoothed picture whose colour key hides some samples: the hidden samples' colours do not
// blend into the samples around them (here the visible ones match what lies below, so the
// picture must not show at all).
TEST(RenderAgainstBothPeers, SamplesAColourKeyHidesLendNoColourWhenSmoothed) {
  auto keyed = [](const std::string& below, const std::string& image, const std::string& data) {
    return page(below + " q 120 0 0 160 40 20 cm /I Do Q", "/XObject << /I 5 0 R >>",
                {streamObject("/Type /XObject /Subtype /Image /Interpolate true " + image, data)});
  };
  expectPeersAgree(
      {
          {"two-bit grey, white shown and black hidden, over the bare page",
           keyed("", "/Width 2 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 2 /Mask [0 1]",
                 std::string("\x30\xc0\x30\xc0\x30\xc0\x30\xc0", 8))},
          {"yellow shown and blue hidden, over yellow",
           keyed("1 1 0 rg 0 0 200 200 re f",
                 "/Width 3 /Height 3 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                 "/Mask [0 10 0 10 200 255]",
                 [] {
                   std::string rgb;
                   for (int i = 0; i < 9; ++i)
                     rgb += i % 2 ? std::string("\x00\x00\xff", 3) : std::string("\xff\xff\x00", 3);
                   return rgb;
                 }())},
      },
      60);
}

namespace {

// A subset of WenQuanYi Zen Hei (face 0 of its collection) that keeps the glyph ids of the
// characters of `text`, whose ids are kept in `gids`; made by fontTools.
std::string cjkSubset(const std::string& text, std::vector<int>* gids) {
  static const std::string kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  kel_test::TempFolder dir;
  const fs::path out = dir.Path() / "cjk.ttf", chars = dir.Path() / "chars.txt";
  writeFile(chars, text);
  const kel_test::CommandResult made = kel_test::RunCommand(
      "/usr/bin/python3 -c 'import sys\n"
      "from fontTools.ttLib import TTCollection\n"
      "from fontTools import subset\n"
      "f = TTCollection(sys.argv[1]).fonts[0]; cmap = f.getBestCmap()\n"
      "gids = [f.getGlyphID(cmap[ord(c)]) for c in open(sys.argv[2], encoding=\"utf-8\").read()]\n"
      "o = subset.Options(); o.retain_gids = True; o.hinting = False; o.layout_features = []\n"
      "s = subset.Subsetter(o); s.populate(gids=gids); s.subset(f); f.save(sys.argv[3])\n"
      "print(\" \".join(str(g) for g in gids))' " +
      kZenHei + " " + chars.string() + " " + out.string() + " 2>/dev/null");
  std::istringstream ids(made.output);
  for (int gid; ids >> gid;) gids->push_back(gid);
  return readFile(out);
}

}  // namespace

// Vertical text (Identity-V): each glyph is drawn from its horizontal origin, which lies the
// position vector (W2's entry, else half the advance across and DW2's 880 up) before the
// current point. Glyphs with a vector of their own, with the default one, under a rotated
// text matrix and one whose vector reaches the page's top edge, judged by mutool
// (ghostscript places W2's glyphs elsewhere).
TEST(RenderAgainstBothPeers, VerticalGlyphsHangFromTheirPositionVectors) {
  std::vector<int> gids;
  const std::string font = cjkSubset("\u7E26\u66F8\u304D\u6587\u5B57", &gids);
  ASSERT_EQ(gids.size(), 5u) << "needs fonts-wqy-zenhei and python3-fonttools";
  auto hex = [&](std::initializer_list<int> which) {
    std::string out = "<";
    char four[8];
    for (int i : which) {
      std::snprintf(four, sizeof four, "%04X", gids[size_t(i)]);
      out += four;
    }
    return out + ">";
  };
  const std::string w2 = "/W2 [" + std::to_string(gids[0]) + " [-1100 400 900] " +
                         std::to_string(gids[2]) + " " + std::to_string(gids[2]) + " -800 300 700]";
  auto vertical = [&](const std::string& content) {
    return page(content, "/Font << /F1 5 0 R >>",
                {"<< /Type /Font /Subtype /Type0 /BaseFont /ZenHei /Encoding /Identity-V "
                 "/DescendantFonts [6 0 R] >>",
                 "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ZenHei /CIDSystemInfo << "
                 "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 "
                 "R /CIDToGIDMap /Identity /DW 1000 " +
                     w2 + " >>",
                 "<< /Type /FontDescriptor /FontName /ZenHei /Flags 4 /FontBBox [0 -200 1000 "
                 "900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
                 "/FontFile2 8 0 R >>",
                 streamObject("", font)});
  };
  const NamedPage pages[] = {
      {"a title reaching the top edge and a column of default vectors",
       vertical("BT /F1 30 Tf 100 196 Td " + hex({0, 1, 2}) + " Tj ET BT /F1 20 Tf 40 120 Td " +
                hex({1, 3, 4, 1}) + " Tj ET")},
      {"own and default vectors in one string, spaced by TJ",
       vertical("BT /F1 24 Tf 150 180 Td [" + hex({0, 1}) + " 300 " + hex({2, 3, 4}) + "] TJ ET")},
      {"a column turned a quarter round",
       vertical("BT /F1 24 Tf 0 1 -1 0 30 40 Tm " + hex({0, 1, 2, 3}) + " Tj ET")},
  };
  kel_test::TempFolder dir;
  for (const NamedPage& p : pages) {
    SCOPED_TRACE(p.name);
    EXPECT_LT(differsFromBothPeers(dir.Path(), p.pdf, false), 300);
  }
}

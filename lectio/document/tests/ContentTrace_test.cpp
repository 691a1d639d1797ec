// Pages drawn through the interpreter onto the recording device agree with
// `mutool trace` of the same pages: the same paths painted and clipped, in the
// same order, with device-space boxes and device colours within 0.01; the same
// glyphs (font, size, text, origin) and the same image placements. Forms,
// tiles and masks are not drawn by Lectio yet and not compared.
// The whole of Debian's manuals runs by hand through bench/lectio-interp-corpus.
#include <gtest/gtest.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/GString.h"
#include "document/PdfDocument.h"
#include "document/tests/ContentTraceComparison.h"

namespace {

namespace fs = std::filesystem;
constexpr double kTolerance = 0.01;

// Judges the listed pages, numbered from 1, against mutool's trace of the whole file. The list
// must not be empty and must end with its largest number, because only the last entry is checked
// against the number of traces. The two minimums are sums over all the listed pages, not floors
// for each page. A failed ASSERT here returns from this function only, so the calling test goes on
// with its next statement.
void expectPagesAgree(const std::string& file, const std::vector<int>& pages,
                      size_t minimumGlyphs = 0, size_t minimumImages = 0) {
  SCOPED_TRACE(file);
  // Declared before the document so that it is destroyed after it: the fonts need these settings
  // both while the document is opened and while its pages are interpreted.
  contenttrace::ReaderSettings settings;
  // mutool runs once for the file, not once per page; the trace of page n is at index n - 1.
  const std::vector<contenttrace::PageTrace> judged = contenttrace::mutoolTrace(file);
  // Guards the indexing in the loop below. For the pages {1, 3, 4, 5, 6} at least six traces are
  // needed, although only five of them are read.
  ASSERT_GE(judged.size(), static_cast<size_t>(pages.back())) << "mutool trace gave too few pages";
  GString name(file.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  // A document that did not open has no pages to trace, so the comparison stops here instead of
  // reporting differences on every page.
  ASSERT_TRUE(doc.isOk());
  size_t compared = 0, glyphs = 0, images = 0;
  for (int page : pages) {
    const contenttrace::PageTrace ours = contenttrace::lectioTrace(&doc, page);
    // The page number is turned into an index here, so a page 0 in the list would wrap to a huge
    // one; the size check above does not catch that.
    const contenttrace::Comparison result =
        contenttrace::compare(ours, judged[size_t(page - 1)], kTolerance);
    // EXPECT and not ASSERT, so a page that differs does not keep the later pages from being
    // compared and reported.
    EXPECT_TRUE(result.agree) << "page " << page << ": " << result.firstDifference;
    // The top-level count holds path pairs only; glyph and image pairs are counted in their own
    // kinds and added up separately.
    compared += result.compared;
    glyphs += result.text.compared;
    images += result.images.compared;
  }
  // Two empty traces agree with each other, so agreement alone proves nothing. This count shows
  // that something was compared; it is a sum, so a single page without paths still passes.
  EXPECT_GT(compared, 0u) << "no paths on the pages compared";
  // With the default minimum of 0 this check and the next always hold, which suits fixtures that
  // draw no text or images.
  EXPECT_GE(glyphs, minimumGlyphs) << "too few glyphs on the pages compared";
  EXPECT_GE(images, minimumImages) << "too few images on the pages compared";
}

// Paths of every kind, colours in the three device spaces, the state stack,
// a named parameter set, a rotated page and a page under a soft mask (whose own
// drawing mutool traces as a clip_mask section); qpdf writes the file properly.
const char kHandWritten[] =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R 7 0 R 10 0 R] /Count 4 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R\n"
    "  /Resources << /ExtGState << /G << /LW 3 /LC 1 >> >> >> >> endobj\n"
    "4 0 obj << >> stream\n"
    "q 1 0 0 rg 10 10 50 40 re f Q\n"
    "0 0.5 0 0 k 2 0 0 1.5 20 30 cm 0 0 m 30 0 l 30 20 20 40 0 20 c h B*\n"
    "/G gs 0 0 1 RG 5 5 m 40 5 l 50 30 60 30 v 70 40 60 50 y S\n"
    "0.2 G 1 0 0 1 100 0 cm 0 0 40 40 re W n 0.5 g 10 10 m 50 50 l 10 50 l b\n"
    "20 20 60 60 re W* f* 0 0 m f\n"
    "endstream endobj\n"
    "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate 90\n"
    "  /Contents 6 0 R >> endobj\n"
    "6 0 obj << >> stream\n"
    "0.3 0.6 0.9 rg 10 10 30 20 re f 1 w 0 0 m 190 90 l S\n"
    "endstream endobj\n"
    "7 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 8 0 R\n"
    "  /Resources << /ExtGState << /SM << /SMask << /S /Luminosity /G 9 0 R >> >> >> >> >>\n"
    "endobj\n"
    "8 0 obj << >> stream\n"
    "/SM gs 0 0 1 rg 10 10 50 50 re f\n"
    "endstream endobj\n"
    "9 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 200 100]\n"
    "  /Group << /S /Transparency /CS /DeviceGray >> >> stream\n"
    "1 g 20 20 30 30 re f\n"
    "endstream endobj\n"
    "10 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 11 0 R\n"
    "  /Resources << /Font << /F1 12 0 R /F2 13 0 R >>\n"
    "  /XObject << /Gray 14 0 R /Soft 15 0 R /Stencil 17 0 R >> >> >> endobj\n"
    "11 0 obj << >> stream\n"
    "0 0 1 1 re f\n"
    "BT /F1 12 Tf 20 250 Td (Hello, world) Tj 0 -20 Td 2 Tc 5 Tw (spaced out text) Tj\n"
    "0 Tc 0 Tw 150 Tz [(Wi) 120 (de) -500 (r)] TJ 100 Tz 14 TL (next line) '\n"
    "1 2 (quoted) \" 3 Ts (raised) Tj 0 Ts\n"
    "/F2 10 Tf 0.7 0.7 -0.7 0.7 200 200 Tm (Turned Courier) Tj 1 Tr (stroked) Tj 3 Tr (hidden) Tj\n"
    "ET\n"
    "BT /F1 12 Tf 20 150 Td (twice) Tj ET BT /F1 12 Tf 20 150 Td (twice) Tj ET\n"
    "BT /F1 12 Tf 20 130 Td 2 Tr (filled and stroked) Tj ET\n"
    "q 100 0 0 50 20 20 cm /Gray Do Q\n"
    "q 40 0 0 40 150 30 cm BI /W 2 /H 2 /CS /RGB /BPC 8 ID abcdefghijkl EI Q\n"
    "q 30 10 -10 30 250 40 cm 1 0 0 rg BI /W 8 /H 2 /IM true ID xy EI Q\n"
    "q 50 0 0 50 300 100 cm /Soft Do Q\n"
    "q 20 0 0 20 330 200 cm 0 0 1 rg /Stencil Do Q\n"
    "endstream endobj\n"
    "12 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
    "13 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Courier >> endobj\n"
    "14 0 obj << /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray\n"
    "  /BitsPerComponent 8 >> stream\nab\nendstream endobj\n"
    "15 0 obj << /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB\n"
    "  /BitsPerComponent 8 /SMask 16 0 R >> stream\nabcdef\nendstream endobj\n"
    "16 0 obj << /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray\n"
    "  /BitsPerComponent 8 >> stream\nab\nendstream endobj\n"
    "17 0 obj << /Type /XObject /Subtype /Image /Width 16 /Height 2 /ImageMask true\n"
    "  /Decode [1 0] >> stream\nabcd\nendstream endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

// The fixture is written without a cross-reference table and without stream lengths, which keeps
// it editable by hand. qpdf works both out and writes a regular file, and only that file is given
// to Lectio and mutool, so both read the same bytes.
TEST(ContentTrace, HandWrittenPagesAgreeWithMutool) {
  // Page 4: text in two standard fonts with every spacing, scaling, rise and
  // render mode that paints or hides, the same text drawn twice in one place, and
  // images of each kind, inline too.
  kel_test::TempFolder folder("lectio-content-trace");
  const fs::path raw = folder / "raw.pdf", fixed = folder / "paths.pdf";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // qpdf reads the file. Inserting a char array stops at the first zero byte, so the fixture text
  // must not contain one.
  std::ofstream(raw, std::ios::binary) << kHandWritten;
  // The paths are in single quotes for the shell, and qpdf's complaints about the missing table
  // and lengths are expected and thrown away.
  const kel_test::CommandResult made = kel_test::RunCommand(
      "qpdf '" + raw.string() + "' '" + fixed.string() + "' 2>/dev/null");
  // qpdf exits with 3 when it wrote the output but had warnings, which is the normal outcome for a
  // file it had to repair. Accepting 0 alone would reject a usable fixture.
  ASSERT_TRUE(made.exitCode == 0 || made.exitCode == 3) << "qpdf could not write the fixture";
  // Page 4 places five images, three by name and two inline, so the floor of 5 equals their
  // number. Its strings hold 108 characters, so the floor of 60 for glyphs leaves room and only
  // catches text that is largely lost.
  expectPagesAgree(fixed.string(), {1, 2, 3, 4}, 60, 5);
}

// Forms nested three deep, a form that draws itself, a transparency group, an
// annotation appearance fitted to its rectangle, coloured and uncoloured tiling
// patterns (their cells are mutool's tiles, left out; the pattern area's clip is
// compared) and the seven shading types painted by `sh` inside their boxes.
const char kFormsAndPatterns[] =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R 20 0 R 30 0 R] /Count 3 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R\n"
    "  /Annots [12 0 R] /Resources << /XObject << /F 5 0 R /S 8 0 R /G 9 0 R >> >> >> endobj\n"
    "4 0 obj << >> stream\n"
    "q 1 0 0 rg /F Do Q /S Do 2 0 0 2 150 20 cm /G Do\n"
    "endstream endobj\n"
    "5 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 10 5]\n"
    "  /Resources << /XObject << /F 6 0 R >> >> >> stream\n"
    "0 0 20 10 re f /F Do\n"
    "endstream endobj\n"
    "6 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [1 0 0 1 10 15]\n"
    "  /Resources << /XObject << /F 7 0 R >> >> >> stream\n"
    "0 0 1 rg 0 0 20 10 re f /F Do\n"
    "endstream endobj\n"
    "7 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 30 30] /Matrix [2 0 0 2 10 15] >> stream\n"
    "0 1 0 rg 0 0 20 10 re f 5 5 m 60 60 l S\n"
    "endstream endobj\n"
    "8 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 300 200]\n"
    "  /Resources << /XObject << /S 8 0 R >> >> >> stream\n"
    "0.5 g 100 100 30 30 re f /S Do\n"
    "endstream endobj\n"
    "9 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 40 40]\n"
    "  /Group << /S /Transparency /CS /DeviceRGB >> >> stream\n"
    "0 0 1 rg 5 5 20 20 re f\n"
    "endstream endobj\n"
    "12 0 obj << /Type /Annot /Subtype /Square /Rect [200 150 260 180] /AP << /N 13 0 R >> >>\n"
    "endobj\n"
    "13 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 20] >> stream\n"
    "0 0 1 RG 1 1 8 18 re S\n"
    "endstream endobj\n"
    "20 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 21 0 R\n"
    "  /Resources << /Pattern << /C 22 0 R /U 23 0 R >>\n"
    "  /ColorSpace << /PU [/Pattern /DeviceRGB] >> >> >> endobj\n"
    "21 0 obj << >> stream\n"
    "/Pattern cs /C scn 10 10 100 80 re f /PU cs 1 0 0 /U scn 150 10 100 80 re f\n"
    "0 0 1 rg 10 120 50 50 re f\n"
    "endstream endobj\n"
    "22 0 obj << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 12\n"
    "  /YStep 12 /Resources << >> >> stream\n"
    "0 0 1 rg 0 0 5 5 re f\n"
    "endstream endobj\n"
    "23 0 obj << /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 10 10] /XStep 10\n"
    "  /YStep 10 /Resources << >> >> stream\n"
    "0 0 5 5 re f\n"
    "endstream endobj\n"
    "30 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 100] /Contents 31 0 R\n"
    "  /Resources << /Shading << /S1 32 0 R /S2 33 0 R /S3 34 0 R /S4 35 0 R /S5 36 0 R\n"
    "  /S6 37 0 R /S7 38 0 R >> >> >> endobj\n"
    "31 0 obj << >> stream\n"
    "/S1 sh /S2 sh /S3 sh /S4 sh /S5 sh /S6 sh /S7 sh 0 0 1 rg 1 1 5 5 re f\n"
    "endstream endobj\n"
    "32 0 obj << /ShadingType 1 /ColorSpace /DeviceGray /BBox [0 0 50 50] /Domain [0 1 0 1]\n"
    "  /Matrix [50 0 0 50 0 0] /Function 40 0 R >> endobj\n"
    "33 0 obj << /ShadingType 2 /ColorSpace /DeviceRGB /BBox [55 0 105 50] /Coords [55 0 105 0]\n"
    "  /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> endobj\n"
    "34 0 obj << /ShadingType 3 /ColorSpace /DeviceRGB /BBox [110 0 160 50]\n"
    "  /Coords [135 25 0 135 25 25] /Extend [true true]\n"
    "  /Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 1 1] /N 1 >> >> endobj\n"
    "35 0 obj << /ShadingType 4 /ColorSpace /DeviceRGB /BBox [165 0 215 50] /BitsPerCoordinate 16\n"
    "  /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 400 0 100 0 1 0 1 0 1] /Length 27\n"
    "  /Filter /ASCIIHexDecode >> stream\n"
    "00 6978 0000 FF0000 00 8966 0000 00FF00 00 7970 7FFF 0000FF>\n"
    "endstream endobj\n"
    "36 0 obj << /ShadingType 5 /ColorSpace /DeviceGray /BBox [220 0 270 50] /BitsPerCoordinate 16\n"
    "  /BitsPerComponent 8 /VerticesPerRow 2 /Decode [0 400 0 100 0 1] /Filter /ASCIIHexDecode >>\n"
    "stream\n"
    "8CCC 0000 00 ACCC 0000 FF 8CCC 7FFF FF ACCC 7FFF 00>\n"
    "endstream endobj\n"
    "37 0 obj << /ShadingType 6 /ColorSpace /DeviceGray /BBox [275 0 325 50] /BitsPerCoordinate 16\n"
    "  /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 400 0 100 0 1] /Filter /ASCIIHexDecode >>\n"
    "stream\n"
    "00 B000 0000 B000 1000 B000 2000 B000 3000 B800 3000 C000 3000 C800 3000 C800 2000 C800 1000\n"
    "C800 0000 C000 0000 B800 0000 00 FF 80 FF>\n"
    "endstream endobj\n"
    "38 0 obj << /ShadingType 7 /ColorSpace /DeviceGray /BBox [330 0 380 50] /BitsPerCoordinate 16\n"
    "  /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 400 0 100 0 1] /Filter /ASCIIHexDecode >>\n"
    "stream\n"
    "00 D400 0000 D400 1000 D400 2000 D400 3000 DC00 3000 E400 3000 EC00 3000 EC00 2000 EC00 1000\n"
    "EC00 0000 E400 0000 DC00 0000 DC00 1000 DC00 2000 E400 2000 E400 1000 00 FF 80 FF>\n"
    "endstream endobj\n"
    "40 0 obj << /FunctionType 4 /Domain [0 1 0 1] /Range [0 1] >> stream\n"
    "{add 2 div}\n"
    "endstream endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

// Three nested forms all call their child /F, so each name must be looked up in the resources of
// the form being drawn. The innermost rectangle, 20 by 10, is doubled and moved by (10, 15), (10,
// 15) and (10, 5), which puts it at x 30 to 70 and y 35 to 55 in page space. The annotation's 10
// by 20 box is stretched to 60 by 30, so its square runs from (206, 151.5) to (254, 178.5). Form
// /S calls itself, so the test ends only if both sides break the recursion.
TEST(ContentTrace, FormsPatternsAndShadingsAgreeWithMutool) {
  kel_test::TempFolder folder("lectio-content-trace");
  const fs::path raw = folder / "raw.pdf", fixed = folder / "forms.pdf";
  std::ofstream(raw, std::ios::binary) << kFormsAndPatterns;
  const kel_test::CommandResult made = kel_test::RunCommand(
      "qpdf '" + raw.string() + "' '" + fixed.string() + "' 2>/dev/null");
  ASSERT_TRUE(made.exitCode == 0 || made.exitCode == 3) << "qpdf could not write the fixture";
  // No minimums are given because the fixture has no text and no images. The small square painted
  // after the seven shadings gives page 3 a filled path of its own.
  expectPagesAgree(fixed.string(), {1, 2, 3});
}

// Runs a real manual twice, first as installed and then as a copy rewritten by qpdf. A failure in
// the first comparison does not stop the second.
TEST(ContentTrace, DebianManualPagesAgreeWithMutool) {
  const std::string manual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
  // A machine without the manual skips the test instead of failing it; the skip returns at once,
  // so nothing below runs.
  if (!fs::exists(manual)) {
    GTEST_SKIP() << "the Debian manual of scripts/deps/lectio-parser.txt is not installed";
  }
  // Page 2 shows CMSY10's "circlecopyrt", a TeX glyph name outside the Adobe
  // Glyph List that both map to text.
  expectPagesAgree(manual, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 5000);

  // A qpdf-made copy with rotated pages and object streams.
  kel_test::TempFolder folder("lectio-content-trace");
  const fs::path rotated = folder / "rotated.pdf";
  // An angle with a plus sign is added to the rotation a page already has, while one without a
  // sign replaces it. Generated object streams also bring a cross-reference stream, so the copy
  // takes Lectio through another way of finding objects than a classic table does.
  const kel_test::CommandResult made = kel_test::RunCommand(
      "qpdf --object-streams=generate '" + manual + "' --rotate=+90:2-3 --rotate=180:5 '" +
      rotated.string() + "'");
  // Stricter than for the handwritten fixtures: here qpdf starts from a complete file, so even its
  // warning status 3 counts as a failure.
  ASSERT_EQ(made.exitCode, 0);
  // Of these pages, 3 is turned by a further 90 degrees and 5 is set to 180, while 1, 4 and 6 keep
  // their rotation, so turned and unturned pages are compared in one run.
  expectPagesAgree(rotated.string(), {1, 3, 4, 5, 6}, 1000);
}

}  // namespace

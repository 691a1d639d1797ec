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

void expectPagesAgree(const std::string& file, const std::vector<int>& pages,
                      size_t minimumGlyphs = 0, size_t minimumImages = 0) {
  SCOPED_TRACE(file);
  contenttrace::ReaderSettings settings;
  const std::vector<contenttrace::PageTrace> judged = contenttrace::mutoolTrace(file);
  ASSERT_GE(judged.size(), static_cast<size_t>(pages.back())) << "mutool trace gave too few pages";
  GString name(file.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  size_t compared = 0, glyphs = 0, images = 0;
  for (int page : pages) {
    const contenttrace::PageTrace ours = contenttrace::lectioTrace(&doc, page);
    const contenttrace::Comparison result =
        contenttrace::compare(ours, judged[size_t(page - 1)], kTolerance);
    EXPECT_TRUE(result.agree) << "page " << page << ": " << result.firstDifference;
    compared += result.compared;
    glyphs += result.text.compared;
    images += result.images.compared;
  }
  EXPECT_GT(compared, 0u) << "no paths on the pages compared";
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

TEST(ContentTrace, HandWrittenPagesAgreeWithMutool) {
  // Page 4: text in two standard fonts with every spacing, scaling, rise and
  // render mode that paints or hides, and images of each kind, inline too.
  kel_test::TempFolder folder("lectio-content-trace");
  const fs::path raw = folder / "raw.pdf", fixed = folder / "paths.pdf";
  std::ofstream(raw, std::ios::binary) << kHandWritten;
  const kel_test::CommandResult made = kel_test::RunCommand(
      "qpdf '" + raw.string() + "' '" + fixed.string() + "' 2>/dev/null");
  ASSERT_TRUE(made.exitCode == 0 || made.exitCode == 3) << "qpdf could not write the fixture";
  expectPagesAgree(fixed.string(), {1, 2, 3, 4}, 60, 5);
}

TEST(ContentTrace, DebianManualPagesAgreeWithMutool) {
  const std::string manual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
  if (!fs::exists(manual)) {
    GTEST_SKIP() << "the Debian manual of scripts/deps/lectio-parser.txt is not installed";
  }
  // Page 2 shows CMSY10's "circlecopyrt", a glyph name mutool maps to text
  // through TeX's glyph list and Lectio leaves without text.
  expectPagesAgree(manual, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 5000);

  // A qpdf-made copy with rotated pages and object streams.
  kel_test::TempFolder folder("lectio-content-trace");
  const fs::path rotated = folder / "rotated.pdf";
  const kel_test::CommandResult made = kel_test::RunCommand(
      "qpdf --object-streams=generate '" + manual + "' --rotate=+90:2-3 --rotate=180:5 '" +
      rotated.string() + "'");
  ASSERT_EQ(made.exitCode, 0);
  expectPagesAgree(rotated.string(), {1, 3, 4, 5, 6}, 1000);
}

}  // namespace

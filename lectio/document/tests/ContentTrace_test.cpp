// Pages drawn through the interpreter onto the recording device agree with
// `mutool trace` of the same pages: the same paths painted and clipped, in the
// same order, with device-space boxes and device colours within 0.01. Text,
// images, forms, tiles and masks are not drawn by Lectio yet and not compared.
// The whole of Debian's manuals runs by hand through bench/lectio-interp-corpus.
#include <gtest/gtest.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/GString.h"
#include "document/PdfDocument.h"
#include "document/tests/ContentTraceComparison.h"

namespace {

namespace fs = std::filesystem;
constexpr double kTolerance = 0.01;

void expectPagesAgree(const std::string& file, int firstPage, int lastPage) {
  SCOPED_TRACE(file);
  const std::vector<contenttrace::PageTrace> judged = contenttrace::mutoolTrace(file);
  ASSERT_GE(judged.size(), static_cast<size_t>(lastPage)) << "mutool trace gave too few pages";
  GString name(file.c_str());
  PdfDocument doc(&name, nullptr, nullptr);
  ASSERT_TRUE(doc.isOk());
  size_t compared = 0;
  for (int page = firstPage; page <= lastPage; ++page) {
    const contenttrace::PageTrace ours = contenttrace::lectioTrace(&doc, page);
    const contenttrace::Comparison result =
        contenttrace::compare(ours, judged[size_t(page - 1)], kTolerance);
    EXPECT_TRUE(result.agree) << "page " << page << ": " << result.firstDifference;
    compared += result.compared;
  }
  EXPECT_GT(compared, 0u) << "no paths on the pages compared";
}

// Paths of every kind, colours in the three device spaces, the state stack,
// a named parameter set, a rotated page and a page under a soft mask (whose own
// drawing mutool traces as a clip_mask section); qpdf writes the file properly.
const char kHandWritten[] =
    "%PDF-1.4\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >> endobj\n"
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
    "trailer << /Root 1 0 R >>\n%%EOF\n";

TEST(ContentTrace, HandWrittenPagesAgreeWithMutool) {
  kel_test::TempFolder folder("lectio-content-trace");
  const fs::path raw = folder / "raw.pdf", fixed = folder / "paths.pdf";
  std::ofstream(raw, std::ios::binary) << kHandWritten;
  const kel_test::CommandResult made = kel_test::RunCommand(
      "qpdf '" + raw.string() + "' '" + fixed.string() + "' 2>/dev/null");
  ASSERT_TRUE(made.exitCode == 0 || made.exitCode == 3) << "qpdf could not write the fixture";
  expectPagesAgree(fixed.string(), 1, 3);
}

TEST(ContentTrace, DebianManualPagesAgreeWithMutool) {
  const std::string manual = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
  if (!fs::exists(manual)) {
    GTEST_SKIP() << "the Debian manual of scripts/deps/lectio-parser.txt is not installed";
  }
  expectPagesAgree(manual, 1, 12);

  // A qpdf-made copy with rotated pages and object streams.
  kel_test::TempFolder folder("lectio-content-trace");
  const fs::path rotated = folder / "rotated.pdf";
  const kel_test::CommandResult made = kel_test::RunCommand(
      "qpdf --object-streams=generate '" + manual + "' --rotate=+90:2-3 --rotate=180:5 '" +
      rotated.string() + "'");
  ASSERT_EQ(made.exitCode, 0);
  expectPagesAgree(rotated.string(), 1, 6);
}

}  // namespace

// A page copied to PDF: the reader draws it onto Scribo's renderer, which saves it. mutool and
// ghostscript each draw the copy as they draw the source page.
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <lectio/Lectio.h>
#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <scribo/PdfRenderer.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "lectio/content/tests/minimal_pdf.h"

namespace {

namespace fs = std::filesystem;

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A PDF of one 100 x 100 point page with the content and resources given; object 5 is
// DejaVu Sans as an embedded TrueType font of the one character H.
std::string PagePdf(const std::string& content, const std::string& resources) {
  std::ifstream in(kDejaVu, std::ios::binary);
  const std::string program((std::istreambuf_iterator<char>(in)), {});
  return contenttest::minimalPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources " +
           resources + " >>",
       contenttest::streamObject("", content),
       "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 72 /LastChar 72 "
       "/Widths [752] /FontDescriptor 6 0 R >>",
       "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
       "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 7 0 R >>",
       contenttest::streamObject(" /Length1 " + std::to_string(program.size()), program)});
}

// Page 1 of the file at 72 dpi, as "rrggbb" a pixel, drawn by the command given ("mutool" or
// "gs").
std::vector<std::string> Pixels(const std::string& tool, const fs::path& pdf,
                                const fs::path& folder) {
  const std::string ppm = (folder / "page.ppm").string();
  const std::string command =
      tool == "mutool"
          ? "mutool draw -q -r 72 -o " + ppm + " " + pdf.string() + " 1"
          : "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -o " + ppm + " " + pdf.string();
  const auto run = kel_test::RunCommand(command + " 2>&1");
  EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.output;
  const auto converted =
      kel_test::RunCommand("convert " + ppm + " -depth 8 rgb:- | od -An -v -tx1");
  std::vector<std::string> pixels;
  std::string hex;
  for (char c : converted.output) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    hex += c;
    if (hex.size() == 6) {
      pixels.push_back(hex);
      hex.clear();
    }
  }
  EXPECT_EQ(pixels.size(), 100u * 100u) << command;
  return pixels;
}

// Copies page 1 of `source` into `copy` through the reader and the writer.
void CopyPage(const fs::path& source, const fs::path& copy) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  Lectio::CLectio reader(fonts.get());
  ASSERT_TRUE(reader.LoadFromFile(source.wstring()));
  const NSPictor::GrObjectPtr<CPdfRenderer> renderer(new CPdfRenderer(fonts.get()));
  ASSERT_EQ(renderer->NewPage(), 0);
  renderer->put_Width(100 * 25.4 / 72);
  renderer->put_Height(100 * 25.4 / 72);
  renderer->BeginCommand(c_nPageType);
  reader.DrawPageOnRenderer(renderer.get(), 0, nullptr);
  renderer->EndCommand(c_nPageType);
  ASSERT_EQ(renderer->SaveToFile(copy.wstring()), 0);
}

int Count(const std::vector<std::string>& pixels, const std::string& colour) {
  int count = 0;
  for (const std::string& pixel : pixels) count += pixel == colour;
  return count;
}

}  // namespace

// The copy keeps the share of the page's one colour, within a few pixels of the glyph edges
// the source's font and the copy's embedded one draw apart.
TEST(PageCopy, TheCopyShowsWhatThePageShows) {
  const struct {
    const char* name;
    std::string content, resources;
    const char* colour;  // the one coloured paint of the page
  } rows[] = {
      // Two circles of radius 0 have no area: nothing is painted.
      {"radial shading of two point circles", "q 10 10 80 80 re W n /S1 sh Q",
       "<< /Shading << /S1 << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [50 50 0 50 50 0] "
       "/Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] "
       "/N 1 >> >> >> >>",
       "0000ff"},
      // Text in rendering mode 7 clips what follows to its glyphs.
      {"text clip", "BT /F1 60 Tf 7 Tr 5 30 Td (HH) Tj ET 1 0 0 rg 0 0 100 100 re f",
       "<< /Font << /F1 5 0 R >> >>", "ff0000"},
  };
  if (!fs::exists(kDejaVu)) GTEST_SKIP() << "needs " << kDejaVu << " (fonts-dejavu-core)";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    kel_test::TempFolder folder("kel-page-copy");
    const fs::path source = folder / "source.pdf", copy = folder / "copy.pdf";
    std::ofstream(source, std::ios::binary) << PagePdf(row.content, row.resources);
    CopyPage(source, copy);
    for (const char* tool : {"mutool", "gs"}) {
      const int expected = Count(Pixels(tool, source, folder.Path()), row.colour);
      const int got = Count(Pixels(tool, copy, folder.Path()), row.colour);
      EXPECT_NEAR(got, expected, 0.1 * expected + 10) << tool;
    }
  }
}

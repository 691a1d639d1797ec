// Printing under a host's process locale (German decimal comma, Turkish dotless i): where the
// pages go on the paper, what reaches the context's renderer and the raster it is handed are
// the same as in C. One row per output, each run under every locale.
#include "print/NativePrintDocument_p.h"
#include "print/PrintData_p.h"

#include <deskhub/MenuEvents.h>
#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <tessel/Base64.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/StringExt.h>

#include <gtest/gtest.h>
#include <kel_test/HostLocale.h>
#include <kel_test/RunCommand.h>

#include "DrawingCommandWriter.h"
#include "RecordingRenderer.h"
#include "SheetContext.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Numbers(std::initializer_list<double> values) {
  std::string out;
  for (double v : values) out += NSLocaleFree::FormatShortest(v) + " ";
  return out + "\n";
}

// A page of fractional sizes: a transform, a translucent square, a pen, and text in a face
// named in capitals (a Turkish I).
std::string PageCommands() {
  CDrawingCommandWriter commands;
  commands.Page(210.5, 148.25)
      .Transform(0.75, 0, 0, 1.25, 10.5, 3.25)
      .Pen(0x102030, 200, 0.35)
      .Brush(0x336699, 128)
      .FillRect(10.25, 20.5, 30.125, 15.75)
      .Font("LIBERATION SERIF", 10.5, 1)
      .DrawText("Kel 0,5", 12.5, 40.75)
      .Font("liberation sans", 9.25, 2)
      .DrawText("ii", 50.5, 60.25);
  // Encoded as one unbroken Base64 string, the form in which Job hands the commands to m_arPages.
  return NSBase64::Encode(reinterpret_cast<const uint8_t*>(commands.Data().data()),
                          commands.Data().size(), NSBase64::B64_BASE64_FLAG_NOCRLF);
}

// Records what the printer's own renderer is told, numbers as in C.
struct PrinterRenderer : CRecordingRenderer {
  long Whole(const char* op, long value) {
    // The parentheses matter: they build a std::string first, since adding " " straight to op
    // would add two char pointers.
    m_arrCalls.push_back(op + (" " + std::to_string(value)));
    return 0;
  }
  long put_PenSize(const double& v) override { return Record("pen", {v}); }
  long put_PenColor(const long& v) override { return Whole("pen colour", v); }
  long put_BrushColor1(const long& v) override { return Whole("brush", v); }
  long put_BrushAlpha1(const long& v) override { return Whole("alpha", v); }
  long put_FontName(const std::wstring& v) override {
    // The name is kept letter for letter, so one lowercased by Turkish rules, with a dotless i
    // where C gives "i", would change the row.
    m_arrCalls.push_back("font " + NSStringExt::WideToUtf8(v));
    return 0;
  }
  long put_FontSize(const double& v) override { return Record("size", {v}); }
  long put_FontStyle(const long& v) override { return Whole("style", v); }
  long DrawPath(const long& flags) override { return Record("draw", {double(flags)}); }
  long SetTransform(const double& a, const double& b, const double& c, const double& d,
                    const double& e, const double& f) override {
    return Record("cm", {a, b, c, d, e, f});
  }
  long CommandDrawText(const std::wstring& text, const double& x, const double& y,
                       const double& w, const double& h) override {
    Record("text", {x, y, w, h});
    // Extends the entry Record has just added for the coordinates, so Record has to run first.
    m_arrCalls.back() += " " + NSStringExt::WideToUtf8(text);
    return 0;
  }
};

// Keeps where each raster goes and a digest of its pixels.
struct RasterContext : kel_test::SheetContext {
  std::string blits;
  void BitBlt(unsigned char* pixels, const int&, const int&, const int& w, const int& h,
              const double& x, const double& y, const double& tw, const double& th,
              const double& angle) override {
    // Each byte is xored in, then multiplied by an odd constant modulo 2^64. Both steps are
    // reversible, so two rasters of equal size that differ in a single byte always get different
    // digests.
    unsigned long long digest = 1469598103934665603ULL;
    // Reads four bytes per pixel with no padding between rows: 10 by 5 pixels is 200 bytes.
    // Widening to size_t before multiplying keeps the product from overflowing int.
    for (size_t i = 0; i < size_t(w) * size_t(h) * 4; ++i)
      digest = (digest ^ pixels[i]) * 1099511628211ULL;
    blits += Numbers({double(w), double(h), x, y, tw, th, angle}) + std::to_string(digest) + "\n";
  }
};

// Begins printing when built and ends it when destroyed, so a row can return early without leaving
// the print open.
struct Job {
  Job() {
    print.BeginPrint(fonts.get());
    print.m_arPages.push_back({PageCommands(), 210.5, 148.25});
    // Same commands as the first page but a tall, narrow size, so the rows cover both a landscape
    // and a portrait page.
    print.m_arPages.push_back({PageCommands(), 99.75, 297.125});
  }
  ~Job() { print.EndPrint(); }
  // Declared before print, so it is destroyed after it; BeginPrint receives only the raw pointer.
  NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts{
      NSFonts::NSApplicationFontsWorker::Create()};
  CPrintData print;
};

std::vector<CPrintSettings> Settings() {
  // actual stays as constructed, and paper differs from it only in its paper fields. The order
  // returned is the order of output in the rows.
  CPrintSettings fit, stretch, actual, paper;
  fit.Mode = 0;
  fit.Enlarge = true;
  stretch.Mode = 1;
  paper.PaperWidth = 701;
  paper.PaperHeight = 999;
  paper.PrintableArea = true;
  return {fit, stretch, actual, paper};
}

// Gives eight lines of nine numbers, one for each of the four settings with each of the two pages.
std::string PlacementRow(const fs::path&) {
  Job job;
  kel_test::SheetContext context;
  // Unequal offsets keep a swap of left and top visible in the output.
  context.left = 13;
  context.top = 17;
  std::string out;
  for (const CPrintSettings& settings : Settings())
    for (int page : {0, 1}) {
      const CPrintPagePlacement p = job.print.PlacePage(&context, settings, page);
      out += Numbers({p.X, p.Y, p.Width, p.Height, p.Angle, p.PaperWidth, p.PaperHeight,
                      p.PageWidth, p.PageHeight});
    }
  return out;
}

std::string RendererRow(const fs::path&) {
  Job job;
  std::string out;
  for (const CPrintSettings& settings : Settings())
    for (int page : {0, 1}) {
      // A fresh renderer for each draw means m_arrCalls holds that draw's calls alone. It is
      // declared before the context, which keeps a plain pointer to it.
      PrinterRenderer renderer;
      kel_test::SheetContext context;
      context.renderer = &renderer;
      job.print.DrawPage(&context, settings, page);
      for (const std::string& call : renderer.m_arrCalls) out += call + "\n";
    }
  return out;
}

std::string RasterRow(const fs::path&) {
  Job job;
  RasterContext context;
  context.dpi = 48;
  // An A4 sheet at 48 dpi: 210 / 25.4 * 48 is about 397, and 297 / 25.4 * 48 about 561.
  context.width = 397;
  context.height = 561;
  for (const CPrintSettings& settings : Settings())
    for (int page : {0, 1}) job.print.DrawPage(&context, settings, page);
  return context.blits;
}

// A PDF shown in the native viewer prints through its own print document: a page of
// fractional size, a square and a line of fractional width.
std::string NativePdfRow(const fs::path& folder) {
  const std::string content = "0.2 0.4 0.6 rg 10.5 20.25 100.125 50.75 re f 1.5 w 0 0 m 300.5 200.25 l S";
  // UserUnit scales the MediaBox, so 300.5 by 200.25 units stand for 450.75 by 300.375 points.
  const std::string raw = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                          "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                          "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300.5 200.25]"
                          "/UserUnit 1.5/Contents 4 0 R>>endobj\n4 0 obj<</Length " +
                          std::to_string(content.size()) + ">>stream\n" + content +
                          "\nendstream endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
  // The temporary stream closes at the end of this statement, so the file is complete before qpdf
  // reads it.
  std::ofstream(folder / "raw.pdf", std::ios::binary) << raw;
  const fs::path file = folder / "doc.pdf";
  // The raw text has no cross-reference table; qpdf rebuilds it and writes a regular file.
  kel_test::RunCommand("qpdf '" + (folder / "raw.pdf").string() + "' '" + file.string() + "'");
  Job job;
  // Drops the two pages Job added, so the count below covers just those from the PDF.
  job.print.m_arPages.clear();
  job.print.m_pNativePrintDocument = std::make_unique<CKelNativePrintDocument>(L"");
  job.print.m_pNativePrintDocument->Open(513);
  // Appending an empty path gives the folder a trailing separator.
  job.print.m_pNativePrintDocument->Load(file.wstring(), (folder / "").wstring());
  job.print.m_pNativePrintDocument->GetPages(&job.print.m_arPages);
  EXPECT_EQ(job.print.m_arPages.size(), 1u);
  std::string out;
  for (const auto& page : job.print.m_arPages) out += Numbers({page.Width, page.Height});
  RasterContext context;
  context.dpi = 48;
  context.width = 397;
  context.height = 561;
  for (const CPrintSettings& settings : Settings()) job.print.DrawPage(&context, settings, 0);
  // An empty result would be equal under every locale and prove nothing, so at least one raster is
  // required.
  EXPECT_FALSE(context.blits.empty());
  return out + context.blits;
}

const kel_test::OutputRow kRows[] = {
    {"page placement", PlacementRow},
    {"printer renderer calls", RendererRow},
    {"printed raster", RasterRow},
    {"native PDF print", NativePdfRow},
};

class PrintHostLocale : public ::testing::TestWithParam<kel_test::OutputRow> {};

TEST_P(PrintHostLocale, PrintsAsInC) {
  // Each producer builds its own Job and contexts, so a run under one locale leaves no objects
  // behind for the next.
  kel_test::ExpectSameUnderHostLocalesIn(GetParam().produce);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PrintHostLocale, ::testing::ValuesIn(kRows),
                         kel_test::RowName());

}  // namespace

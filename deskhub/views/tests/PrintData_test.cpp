// Printing a view's pages: native documents (PDF through Lectio, DjVu through scanleaf, XPS
// through paperset) report the sizes the formats' own tools report (mutool info, djvudump,
// the XPS package), and printed pages reach the printer context drawn, judged against
// mutool draw, ddjvu and xpstopng with ImageMagick; editor pages print through the raster
// fallback; placement follows the print settings; hostile sizes never allocate without bound.
#include "print/NativePrintDocument_p.h"
#include "print/PrintData_p.h"

#include <deskhub/MenuEvents.h>
#include <pictor/BgraFrame.h>
#include <pictor/MetafileToRenderer.h>
#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/PictorRenderer.h>
#include <pictor/NullRenderer.h>
#include <tessel/Base64.h>
#include <tessel/File.h>
#include <tessel/StringExt.h>

#include <gtest/gtest.h>
#include <kel_test/FinishesWithin.h>
#include <kel_test/LoopbackServer.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <kel_test/TestData.h>
#include <kel_test/WriteFaults.h>

#include "DrawingCommandWriter.h"
#include "MetafileWriter.h"
#include "RecordingRenderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kel_test::RunCommand;
using NSEditorApi::CKelPrinterContextBase;

// A printer context of a chosen resolution and sheet that keeps what it is handed.
class RecordingContext : public CKelPrinterContextBase {
 public:
  int dpi = 96;
  int left = 0, top = 0, sheetWidth = 794, sheetHeight = 1123;
  int areaWidth = 794, areaHeight = 1123;
  IRenderer* nativeRenderer = nullptr;     // handed out with an added reference
  bool checkerRefuses = false;             // the checker throws for every page
  bool giveChecker = false;

  struct Blit {
    int width = 0, height = 0;
    double x = 0, y = 0, targetWidth = 0, targetHeight = 0, angle = 0;
    std::vector<uint8_t> pixels;
  };
  std::vector<Blit> blits;
  std::vector<std::string> calls;

  void GetLogicalDPI(int* x, int* y) override { *x = dpi, *y = dpi; }
  void GetPhysicalRect(int* l, int* t, int* w, int* h) override {
    *l = left, *t = top, *w = sheetWidth, *h = sheetHeight;
  }
  void GetPrintAreaSize(int* w, int* h) override { *w = areaWidth, *h = areaHeight; }
  void BitBlt(unsigned char* pixels, const int&, const int&, const int& w, const int& h,
              const double& x, const double& y, const double& tw, const double& th,
              const double& angle) override {
    Blit blit{w, h, x, y, tw, th, angle, {}};
    blit.pixels.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    blits.push_back(std::move(blit));
  }
  void* GetNativeRenderer() override {
    if (nativeRenderer) nativeRenderer->AddRef();
    return nativeRenderer;
  }
  void* GetNativeRendererUnsupportChecker() override {
    if (!giveChecker) return nullptr;
    checkerRenderer.refuses = checkerRefuses;
    return new IMetafileToRenderter(&checkerRenderer);
  }
  void NewPage() override { calls.push_back("NewPage"); }
  void InitRenderer(void*, void* fonts) override {
    calls.push_back(fonts ? "InitRenderer" : "InitRenderer without fonts");
  }
  void PrepareBitBlt(void*, const int&, const int&, const int&, const int&, const double&,
                     const double&, const double&, const double&, const double&) override {
    calls.push_back("PrepareBitBlt");
  }
  void SetPageOrientation(int) override {}
  void SaveState() override { calls.push_back("SaveState"); }
  void RestoreState() override { calls.push_back("RestoreState"); }

 private:
  // Throws at the first path it is given when it refuses, as a context's checker does
  // for what its renderer cannot draw.
  struct CheckingRenderer : CRecordingRenderer {
    bool refuses = false;
    long PathCommandStart() override {
      if (refuses) throw 1;
      return CRecordingRenderer::PathCommandStart();
    }
  };
  CheckingRenderer checkerRenderer;
};

// Saves what a context was handed as a PNG for ImageMagick.
void SavePng(const RecordingContext::Blit& blit, const std::string& path) {
  CBgraFrame frame;
  frame.put_Width(blit.width);
  frame.put_Height(blit.height);
  frame.put_Stride(4 * blit.width);
  auto* copy = new uint8_t[blit.pixels.size()];
  std::memcpy(copy, blit.pixels.data(), blit.pixels.size());
  frame.put_Data(copy);
  ASSERT_TRUE(frame.SaveFile(std::wstring(path.begin(), path.end()), 4));
}

// Share of pixels that differ by more than 10 %, from ImageMagick.
double DifferingShare(const std::string& a, const std::string& b, int pixels) {
  const std::string out =
      RunCommand("compare -metric AE -fuzz 10% " + a + " " + b + " null: 2>&1").output;
  return std::atof(out.c_str()) / pixels;
}

// The share of a printed picture (saved at `ours`) that differs from a tool's reference
// picture: the same picture, give or take one pixel of size from each tool's rounding and
// the edges two different scalers leave.
double ShareDifferingFromReference(const RecordingContext::Blit& blit, const std::string& ours,
                                   const std::string& reference) {
  const std::string sized = ours + ".sized.png";
  RunCommand("convert " + reference + " -resize " + std::to_string(blit.width) + "x" +
             std::to_string(blit.height) + "! " + sized);
  return DifferingShare(ours, sized, blit.width * blit.height);
}

// Opens a native document (format code) for printing and takes its pages.
void LoadNative(CPrintData& print, int format, const std::wstring& path,
                const std::wstring& temp) {
  print.m_pNativePrintDocument = std::make_unique<CKelNativePrintDocument>(L"");
  print.m_pNativePrintDocument->Open(format);
  print.m_pNativePrintDocument->Load(path, temp);
  print.m_pNativePrintDocument->GetPages(&print.m_arPages);
}

// Pixels of a printed picture that are not (near) white paper.
size_t InkedPixels(const RecordingContext::Blit& blit) {
  size_t inked = 0;
  for (size_t i = 0; i + 3 < blit.pixels.size(); i += 4)
    inked += blit.pixels[i] < 200 || blit.pixels[i + 1] < 200 || blit.pixels[i + 2] < 200;
  return inked;
}

const char kPostScript[] =
    "%!PS\n"
    "<< /PageSize [300 200] >> setpagedevice\n"
    "1 0 0 setrgbcolor 20 20 100 60 rectfill\n"
    "0 0 1 setrgbcolor 150 100 120 80 rectfill showpage\n"
    "<< /PageSize [200 400] >> setpagedevice\n"
    "0 0.6 0 setrgbcolor 10 10 50 300 rectfill showpage\n";

struct Fixture {
  int format;
  std::string path;
  // The judges' pages: width and height in the unit of `perInch`.
  std::vector<std::pair<double, double>> pages;
  double perInch;
  // Draws page n (from 1) at 96 dpi into the file named.
  std::string reference;  // a shell command with %d for the page and %s for the output
};

std::vector<std::pair<double, double>> Parse(const std::string& text, const char* key,
                                             const char* format) {
  std::vector<std::pair<double, double>> pages;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(key);
    double w = 0, h = 0;
    if (at != std::string::npos && std::sscanf(line.c_str() + at, format, &w, &h) == 2)
      pages.emplace_back(w, h);
  }
  return pages;
}

Fixture MakePdf(const std::string& dir) {
  std::ofstream(dir + "/doc.ps") << kPostScript;
  RunCommand("gs -q -sDEVICE=pdfwrite -o " + dir + "/doc.pdf " + dir + "/doc.ps");
  const auto mediaboxes = Parse(RunCommand("mutool info " + dir + "/doc.pdf").output,
                                "[ 0 0 ", "[ 0 0 %lf %lf ]");
  return {513, dir + "/doc.pdf", mediaboxes, 72,
          "mutool draw -q -r 96 -o %s " + dir + "/doc.pdf %d"};
}

Fixture MakeXps(const std::string& dir) {
  std::ofstream(dir + "/doc.ps") << kPostScript;
  RunCommand("gs -q -sDEVICE=xpswrite -o " + dir + "/doc.xps " + dir + "/doc.ps");
  std::string pages;
  for (int n = 1; n <= 2; ++n)
    pages += RunCommand("unzip -p " + dir + "/doc.xps Documents/1/Pages/" + std::to_string(n) +
                        ".fpage").output + "\n";
  return {516, dir + "/doc.xps", Parse(pages, "<FixedPage Width=", "<FixedPage Width=\"%lf\" "
                                                                   "Height=\"%lf\""),
          96, "xpstopng -r 96 -f %d -l %d " + dir + "/doc.xps %s"};
}

Fixture MakeDjvu(const std::string& dir) {
  for (int n = 0; n < 2; ++n) {
    const int w = n ? 90 : 240, h = n ? 300 : 160;
    std::ofstream out(dir + "/p" + std::to_string(n) + ".ppm", std::ios::binary);
    out << "P6\n" << w << ' ' << h << "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const char rgb[3] = {char(x < w / 2 ? 230 : 20), char(y < h / 2 ? 40 : 200), char(90)};
        out.write(rgb, 3);
      }
  }
  RunCommand("c44 -dpi 150 " + dir + "/p0.ppm " + dir + "/p0.djvu && c44 -dpi 200 " + dir +
             "/p1.ppm " + dir + "/p1.djvu && djvm -c " + dir + "/doc.djvu " + dir + "/p0.djvu " +
             dir + "/p1.djvu");
  const auto dumped = Parse(RunCommand("djvudump " + dir + "/doc.djvu").output, "DjVu ",
                            "DjVu %lfx%lf");
  // djvudump gives pixels; both pages' resolutions are the ones c44 was given.
  Fixture fixture{515, dir + "/doc.djvu", {}, 0, ""};
  const double dpi[2] = {150, 200};
  for (size_t i = 0; i < dumped.size() && i < 2; ++i)
    fixture.pages.emplace_back(dumped[i].first * 72 / dpi[i], dumped[i].second * 72 / dpi[i]);
  fixture.perInch = 72;
  fixture.reference = "ddjvu -format=ppm -page=%d -scale=96 " + dir + "/doc.djvu %s";
  return fixture;
}

std::string Command(const std::string& pattern, int page, const std::string& out) {
  std::string command = pattern;
  for (size_t at; (at = command.find("%d")) != std::string::npos;)
    command.replace(at, 2, std::to_string(page));
  command.replace(command.find("%s"), 2, out);
  return command;
}

TEST(NativePrint, PageCountsAndSizesAgreeWithTheFormatsOwnTools) {
  kel_test::TempFolder folder("kel-print");
  const std::string dir = folder.Path().string();
  for (const Fixture& fixture : {MakePdf(dir), MakeXps(dir), MakeDjvu(dir)}) {
    SCOPED_TRACE(fixture.path);
    ASSERT_EQ(fixture.pages.size(), 2u);
    CKelNativePrintDocument document(L"");
    document.Open(fixture.format);
    document.Load(std::wstring(fixture.path.begin(), fixture.path.end()), folder.Path().wstring());
    std::vector<CPrintPageRecord> pages = {{"stale", 1, 1}};
    document.GetPages(&pages);
    ASSERT_EQ(pages.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(pages[i].Width, fixture.pages[i].first * 25.4 / fixture.perInch, 0.01) << i;
      EXPECT_NEAR(pages[i].Height, fixture.pages[i].second * 25.4 / fixture.perInch, 0.01) << i;
    }
  }
}

// Each page printed at actual size on a 96 dpi context without a renderer of its own
// reaches BitBlt as the picture the format's own tool draws at 96 dpi.
TEST(NativePrint, PrintedPagesAreDrawnAsTheFormatsOwnToolsDrawThem) {
  kel_test::TempFolder folder("kel-print");
  const std::string dir = folder.Path().string();
  for (const Fixture& fixture : {MakePdf(dir), MakeXps(dir), MakeDjvu(dir)}) {
    SCOPED_TRACE(fixture.path);
    CPrintData print;
    LoadNative(print, fixture.format, std::wstring(fixture.path.begin(), fixture.path.end()),
               folder.Path().wstring());
    RecordingContext context;
    CPrintSettings settings;
    settings.Rotate = false;
    for (int page = 0; page < 2; ++page) {
      SCOPED_TRACE(page);
      print.DrawPage(&context, settings, page);
      ASSERT_EQ(context.blits.size(), size_t(page + 1));
      const RecordingContext::Blit& blit = context.blits.back();
      EXPECT_EQ(blit.angle, 0);
      const std::string ours = dir + "/printed" + std::to_string(page) + ".png";
      const std::string theirs = dir + "/reference" + std::to_string(page) + ".png";
      SavePng(blit, ours);
      ASSERT_EQ(RunCommand(Command(fixture.reference, page + 1, theirs)).exitCode, 0);
      std::string refFile = theirs;
      if (fixture.format == 516)  // xpstopng names its pages itself
        refFile = theirs + "-" + std::to_string(page + 1) + ".png";
      EXPECT_LT(ShareDifferingFromReference(blit, ours, refFile), 0.05);
      // Not only placed: the page holds colour, not bare paper.
      EXPECT_GT(InkedPixels(blit), blit.pixels.size() / 4 / 20);
    }
  }
}

// The hostile fixtures print without stopping the process or running without end: the
// page of the XPS whose path data stops libgxps prints nothing, the page of 2^40 forms
// ends at the reader's work bound.
TEST(NativePrint, HostileDocumentsPrintBounded) {
  kel_test::TempFolder folder("kel-print");
  const auto hostile = kel_test::OwnTestData() / "hostile";
  CKelNativePrintDocument xps(L"");
  xps.Open(516);
  xps.Load((hostile / "nan-path.xps").wstring(), folder.Path().wstring());
  std::vector<CPrintPageRecord> pages;
  xps.GetPages(&pages);
  EXPECT_EQ(pages.size(), 1u);
  CNullRenderer renderer;
  xps.Draw(&renderer, 0);
  CKelNativePrintDocument pdf(L"");
  pdf.Open(513);
  pdf.Load((hostile / "forms-2-to-40.pdf").wstring(), folder.Path().wstring());
  pdf.GetPages(&pages);
  ASSERT_EQ(pages.size(), 1u);
  kel_test::FinishesWithin(300, [&] { pdf.Draw(&renderer, 0); }, "printing 2^40 forms");
  // After Close a page draws nothing at all.
  pdf.Close();
  pdf.Draw(&renderer, 0);
}

// An XPS whose first page stops libgxps (path data "-") prints that page as bare paper and
// still prints its second page as xpstopng draws it.
TEST(NativePrint, AnXpsPageLibgxpsStopsOnPrintsBlankAndTheNextPagePrints) {
  kel_test::TempFolder folder("kel-print");
  const std::string dir = folder.Path().string();
  const Fixture fixture = MakeXps(dir);
  ASSERT_EQ(RunCommand("cd " + dir + " && mkdir -p Documents/1/Pages && printf '%s' "
                       "'<FixedPage Width=\"300\" Height=\"200\" xmlns=\"http://schemas."
                       "microsoft.com/xps/2005/06\" xml:lang=\"en\"><Path Data=\"-\" "
                       "Stroke=\"#000000\"/></FixedPage>' > Documents/1/Pages/1.fpage && "
                       "zip -q doc.xps Documents/1/Pages/1.fpage").exitCode, 0);
  // libgxps's own tool ends on the package (SIGABRT).
  EXPECT_EQ(RunCommand("timeout 60 xpstopng -r 96 " + fixture.path + " " + dir +
                       "/all >/dev/null 2>&1; echo $?").output, "134\n");
  CPrintData print;
  LoadNative(print, 516, std::wstring(fixture.path.begin(), fixture.path.end()),
             folder.Path().wstring());
  ASSERT_EQ(print.m_arPages.size(), 2u);
  RecordingContext context;
  CPrintSettings settings;
  settings.Rotate = false;
  for (int page = 0; page < 2; ++page) print.DrawPage(&context, settings, page);
  ASSERT_EQ(context.blits.size(), 2u);
  EXPECT_EQ(InkedPixels(context.blits[0]), 0u);
  const RecordingContext::Blit& second = context.blits[1];
  SavePng(second, dir + "/printed.png");
  ASSERT_EQ(RunCommand(Command(fixture.reference, 2, dir + "/reference")).exitCode, 0);
  EXPECT_LT(ShareDifferingFromReference(second, dir + "/printed.png", dir + "/reference-2.png"),
            0.05);
}

// A PDF picture crosses from the reader library into the printing raster: the page's
// image is drawn, not left white (mutool draw judges).
TEST(NativePrint, PicturesOfAPdfPageArePrinted) {
  kel_test::TempFolder folder("kel-print");
  const std::string dir = folder.Path().string();
  std::ofstream(dir + "/img.ps")
      << "%!PS\n<< /PageSize [200 100] >> setpagedevice\n"
         "gsave 20 20 translate 160 60 scale\n"
         "4 2 8 [4 0 0 -2 0 2] {<ff0000 00ff00 0000ff ffff00 00ffff ff00ff 000000 808080>} "
         "false 3 colorimage grestore showpage\n";
  ASSERT_EQ(RunCommand("gs -q -sDEVICE=pdfwrite -o " + dir + "/img.pdf " + dir + "/img.ps")
                .exitCode, 0);
  CPrintData print;
  LoadNative(print, 513, NSStringExt::Utf8ToWide((dir + "/img.pdf").c_str(), dir.size() + 8),
             folder.Path().wstring());
  ASSERT_EQ(print.m_arPages.size(), 1u);
  RecordingContext context;
  CPrintSettings settings;
  settings.Rotate = false;
  print.DrawPage(&context, settings, 0);
  ASSERT_EQ(context.blits.size(), 1u);
  const RecordingContext::Blit& blit = context.blits[0];
  SavePng(blit, dir + "/printed.png");
  ASSERT_EQ(RunCommand("mutool draw -q -r 96 -o " + dir + "/reference.png " + dir + "/img.pdf 1")
                .exitCode, 0);
  RunCommand("convert " + dir + "/reference.png -resize " + std::to_string(blit.width) + "x" +
             std::to_string(blit.height) + "! " + dir + "/sized.png");
  EXPECT_LT(DifferingShare(dir + "/printed.png", dir + "/sized.png", blit.width * blit.height),
            0.05);
}

// Editor pages: the drawing commands through pictor's player onto the raster, or onto the
// context's own renderer unless its checker refuses the page.
TEST(PrintEditorPages, CommandsDrawOnTheRasterOrOnTheContextsRendererItsCheckerAccepts) {
  CDrawingCommandWriter commands;
  commands.Page(100, 50).Brush(0x0000FF).FillRect(10, 10, 30, 20);
  CPrintData print;
  print.m_arPages.push_back(
      {NSBase64::Encode(reinterpret_cast<const uint8_t*>(commands.Data().data()),
                        commands.Data().size(), NSBase64::B64_BASE64_FLAG_NOCRLF),
       100, 50});
  CPrintSettings settings;
  settings.Rotate = false;

  RecordingContext raster;
  print.DrawPage(&raster, settings, 0);
  ASSERT_EQ(raster.blits.size(), 1u);
  const auto& blit = raster.blits[0];
  EXPECT_EQ(blit.width, std::lround(100 * 96 / 25.4));
  EXPECT_EQ(blit.height, std::lround(50 * 96 / 25.4));
  auto pixel = [&](double xmm, double ymm) {
    const size_t at = (size_t(ymm * 96 / 25.4) * size_t(blit.width) + size_t(xmm * 96 / 25.4)) * 4;
    return std::vector<int>{blit.pixels[at], blit.pixels[at + 1], blit.pixels[at + 2]};
  };
  EXPECT_EQ(pixel(20, 20), (std::vector<int>{0, 0, 255}));      // the red rectangle
  EXPECT_EQ(pixel(60, 40), (std::vector<int>{255, 255, 255}));  // paper

  for (bool refuses : {false, true}) {
    SCOPED_TRACE(refuses);
    CRecordingRenderer native;
    RecordingContext context;
    context.nativeRenderer = &native;
    context.giveChecker = true;
    context.checkerRefuses = refuses;
    print.DrawPage(&context, settings, 0);
    EXPECT_EQ(context.blits.size(), refuses ? 1u : 0u);
    EXPECT_EQ(context.calls.empty(), refuses);
    EXPECT_EQ(native.m_arrCalls.empty(), refuses);
  }
}

// A renderer that keeps the files it is asked to draw, with what they held then.
struct PictureRecordingRenderer : CRecordingRenderer {
  std::vector<std::pair<std::wstring, std::string>> pictures;
  long DrawImageFromFile(const std::wstring& path, const double&, const double&, const double&,
                         const double&, const unsigned char&) override {
    std::string bytes;
    std::vector<uint8_t> read;
    if (NSFile::CFileBinary::ReadAllBytes(path, read, 1 << 20)) bytes.assign(read.begin(), read.end());
    pictures.emplace_back(path, bytes);
    return 0;
  }
};

std::string EncodeCommands(const CDrawingCommandWriter& commands) {
  return NSBase64::Encode(reinterpret_cast<const uint8_t*>(commands.Data().data()),
                          commands.Data().size(), NSBase64::B64_BASE64_FLAG_NOCRLF);
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pictures of an editor page: media references ("media/imageN", "imageN", an svg name whose
// emf stands beside it), a "data:" picture and a picture of the editors' own folder are
// found and drawn; names outside those folders (absolute, climbing, a device) draw nothing.
// The printed raster equals pictor's renderer playing the same commands with the files the
// names resolve to; the native renderer gets the font manager and the same files; files made
// for the job are gone after it.
TEST(PrintEditorPages, PicturesAreFoundInTheDocumentsAndTheEditorsFoldersOnly) {
  namespace fs = std::filesystem;
  kel_test::TempFolder folder("kel-print-pictures");
  const fs::path media = folder / "recover" / "media", editors = folder / "editors";
  fs::create_directories(media);
  fs::create_directories(editors / "themes" / "theme");
  const std::string base = folder.Path().string();
  ASSERT_EQ(RunCommand("convert -size 20x10 xc:red " + (media / "image1.png").string() +
                       " && convert -size 10x10 xc:lime " + (media / "image3.png").string() +
                       " && convert -size 10x10 xc:blue " + (editors / "themes/theme/t.png").string() +
                       " && convert -size 8x8 xc:yellow " + base + "/data.png" +
                       " && convert -size 8x8 xc:black " + base + "/outside.png").exitCode, 0);
  kel_test::EmfWriter emf;
  emf.Pen(1, 0, 0, 5).Select(1).Brush(2, 0xFF00FF).Select(2).Rectangle(0, 0, 100, 100);
  std::ofstream(media / "image2.emf", std::ios::binary) << emf.File(100, 100);
  const std::string dataPng = FileBytes(base + "/data.png");
  const std::string dataRef =
      "data:image/png;base64," +
      NSBase64::Encode(reinterpret_cast<const uint8_t*>(dataPng.data()), dataPng.size(),
                       NSBase64::B64_BASE64_FLAG_NOCRLF);

  struct Named {
    std::string name;
    std::string drawnFrom;  // the file pictor's renderer draws for the reference; "" none
  };
  const Named names[] = {
      {"media/image1.png", (media / "image1.png").string()},
      {"image3.png", (media / "image3.png").string()},
      {"media/image2.svg", (media / "image2.emf").string()},
      {dataRef, base + "/data.png"},
      // The theme prefix goes between the editors' folder and a name starting "theme".
      {"theme/t.png", (editors / "themes/theme/t.png").string()},
      {base + "/outside.png", ""},
      {"file://" + base + "/outside.png", ""},
      {"media/../../outside.png", ""},
      {"/dev/zero", ""},
      {"unknown.png", ""},
  };
  CDrawingCommandWriter printed, reference;
  printed.Page(120, 20);
  reference.Page(120, 20);
  double x = 1;
  for (const Named& named : names) {
    printed.Picture(named.name, x, 2, 10, 10);
    if (!named.drawnFrom.empty()) reference.Picture(named.drawnFrom, x, 2, 10, 10);
    x += 11.5;
  }
  CPrintData print;
  print.m_arPages.push_back({EncodeCommands(printed), 120, 20});
  print.m_sImageBase = (folder / "recover").string() + "/";
  print.m_sDocumentUrl = "file://" + (editors / "index.html").string();
  print.m_sThemesBase = "themes/";
  print.SetBaseUrls(false);
  print.m_arPictureFolders = {media.wstring(), editors.wstring()};
  print.BeginPrint(nullptr);
  ASSERT_NE(print.FontManager(), nullptr);
  CPrintSettings settings;
  settings.Rotate = false;

  RecordingContext raster;
  print.DrawPage(&raster, settings, 0);
  ASSERT_EQ(raster.blits.size(), 1u);
  const RecordingContext::Blit& blit = raster.blits[0];
  SavePng(blit, base + "/printed.png");

  CBgraFrame frame;
  frame.put_Width(blit.width);
  frame.put_Height(blit.height);
  frame.put_Stride(4 * blit.width);
  auto* white = new uint8_t[size_t(blit.width) * size_t(blit.height) * 4];
  std::memset(white, 0xFF, size_t(blit.width) * size_t(blit.height) * 4);
  frame.put_Data(white);
  {
    NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> renderer(NSPictor::Create());
    ASSERT_TRUE(renderer->CreateFromBgraFrame(&frame));
    renderer->put_Width(120);
    renderer->put_Height(20);
    IMetafileToRenderter player(renderer.get());
    ASSERT_TRUE(NSWebSuiteBinToPdf::ConvertBufferToRenderer(
        reinterpret_cast<const uint8_t*>(reference.Data().data()),
                                                            reference.Data().size(), &player));
    renderer->Finish();
  }
  ASSERT_TRUE(frame.SaveFile(NSStringExt::Utf8ToWide(base + "/reference.png"), 4));
  EXPECT_EQ(RunCommand("compare -metric AE " + base + "/printed.png " + base +
                       "/reference.png null: 2>&1").output, "0");
  // Drawn, not bare paper: each found picture's colour is on the page.
  for (const char* colour : {"red", "lime", "blue", "yellow", "magenta"})
    EXPECT_NE(RunCommand("convert " + base + "/printed.png -fill black +opaque " + colour +
                         " -format '%[fx:mean]' info:").output, "0") << colour;

  PictureRecordingRenderer native;
  RecordingContext context;
  context.nativeRenderer = &native;
  print.DrawPage(&context, settings, 0);
  EXPECT_EQ(context.calls, (std::vector<std::string>{"SaveState", "PrepareBitBlt", "InitRenderer",
                                                     "RestoreState"}));
  std::vector<std::string> expected, drawn;
  for (const Named& named : names)
    if (!named.drawnFrom.empty()) expected.push_back(FileBytes(named.drawnFrom));
  std::vector<std::wstring> made;
  for (const auto& picture : native.pictures) {
    drawn.push_back(picture.second);
    if (picture.first.find(L"Image64") != std::wstring::npos) made.push_back(picture.first);
  }
  EXPECT_EQ(drawn, expected);
  ASSERT_EQ(made.size(), 1u);
  print.EndPrint();
  EXPECT_FALSE(fs::exists(made[0]));
}

// The bases relative picture names are read against, from the page's address, base and
// theme prefix.
TEST(PrintEditorPages, PictureBasesFollowThePagesAddress) {
  const struct {
    const char* address;
    const char* base;
    const char* themes;
    bool local;
    const char* media;
    const char* themeBase;
  } rows[] = {
      {"https://portal.example/doc/index.html", "images", "themes/", false,
       "https://portal.example/doc//images", "https://portal.example/doc/"},
      {"https://portal.example/doc/index.html", "/cache/files/", "/themes/", false,
       "https://portal.example/cache/files/", "https://portal.example"},
      {"https://portal.example/doc/index.html", "/docs/recover/", "themes/", true,
       "/docs/recover/", "https://portal.example/doc/"},
      {"https://portal.example/doc/", "https://cdn.example/m/", "https://cdn.example/t/", false,
       "https://cdn.example/m/", "https://cdn.example/t/"},
      {"file:///opt/editors/index.html", "/docs/recover/", "themes/", false, "/docs/recover/",
       "file:///opt/editors/"},
      {"editor", "/docs/recover/", "/opt/themes/", false, "/docs/recover/", "/opt/themes/"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.address) + " " + row.base);
    CPrintData print;
    print.m_sDocumentUrl = row.address;
    print.m_sImageBase = row.base;
    print.m_sThemesBase = row.themes;
    print.SetBaseUrls(row.local);
    EXPECT_EQ(print.m_sImageBaseUrl, row.media);
    EXPECT_EQ(print.m_sThemesBaseUrl, row.themeBase);
  }
}

// A print job of one 40 x 20 mm page of a portal document at the server's "/doc/index.html",
// its pictures in "/doc/".
void StartPortalPrint(CPrintData& print, const CDrawingCommandWriter& commands,
                      const kel_test::LoopbackServer& server) {
  print.m_arPages.push_back({EncodeCommands(commands), 40, 20});
  print.m_sImageBase = "/doc/";
  print.m_sDocumentUrl = server.Url("/doc/index.html");
  print.SetBaseUrls(false);
  print.BeginPrint(nullptr);
}

// A portal's pictures come over http once per job; an endless answer or one that never
// ends is cut off by the bounds and draws nothing, leaving no file behind.
TEST(PrintEditorPages, RemotePicturesAreFetchedOnceWithinBounds) {
  kel_test::TempFolder folder("kel-print-remote");
  ASSERT_EQ(RunCommand("convert -size 6x6 xc:red " + folder.Path().string() + "/p.png").exitCode, 0);
  const std::string png = FileBytes(folder / "p.png");
  kel_test::LoopbackServer server([&png](int fd, const std::string& request,
                                         const std::atomic<bool>& stop) {
    if (request.find("GET /doc/media/image1.png") == 0) {
      kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                             std::to_string(png.size()) + "\r\n\r\n" + png);
      return;
    }
    // Endless: more than any picture may be.
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\n\r\n");
    const std::string chunk(1 << 16, 'z');
    while (!stop) {
      if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) return;
    }
  });
  CDrawingCommandWriter commands;
  commands.Page(40, 20).Picture("media/image1.png", 1, 1, 10, 10)
      .Picture("media/image1.png", 12, 1, 10, 10).Picture(server.Url("/endless.png"), 24, 1, 10, 10);
  CPrintData print;
  StartPortalPrint(print, commands, server);
  PictureRecordingRenderer native;
  RecordingContext context;
  context.nativeRenderer = &native;
  CPrintSettings settings;
  print.DrawPage(&context, settings, 0);
  ASSERT_EQ(native.pictures.size(), 2u);
  EXPECT_EQ(native.pictures[0].first, native.pictures[1].first);
  EXPECT_EQ(native.pictures[0].second, png);
  size_t fetched = 0;
  for (const std::string& request : server.Requests())
    fetched += request.find("GET /doc/media/image1.png") == 0;
  EXPECT_EQ(fetched, 1u);
  print.EndPrint();
  EXPECT_FALSE(std::filesystem::exists(native.pictures[0].first));
}

// A font manager that also knows one face of a folder of its own by family name, as the
// editors' fonts folder adds faces fontconfig does not know; everything else is the
// installed fonts' manager's.
class FolderFontManager : public NSFonts::IFontManager {
 public:
  FolderFontManager(NSFonts::IFontManager* installed, std::wstring family, std::wstring file)
      : m_installed(installed), m_family(std::move(family)), m_file(std::move(file)) {}
  ~FolderFontManager() override { m_installed->Release(); }
  bool GetFontInfoByParams(const NSFonts::CFontSelectFormat& format,
                           NSFonts::CFontInfo* info) override {
    if (format.wsName != m_family) return m_installed->GetFontInfoByParams(format, info);
    info->m_wsFontPath = m_file;
    info->m_lIndex = 0;
    return true;
  }
  bool LoadFontFromFile(const std::wstring& path, int face, double size, double dpiX,
                        double dpiY) override {
    return m_installed->LoadFontFromFile(path, face, size, dpiX, dpiY);
  }
  std::wstring GetFontType() const override { return m_installed->GetFontType(); }
  unsigned int GetGIDByUnicode(unsigned int code) override {
    return m_installed->GetGIDByUnicode(code);
  }
  int GetGlyphAdvance(unsigned int gid) override { return m_installed->GetGlyphAdvance(gid); }
  int GetUnitsPerEm() const override { return m_installed->GetUnitsPerEm(); }
  void SetOwnerCache(NSFonts::IFontsCache* cache) override { m_installed->SetOwnerCache(cache); }
  unsigned int GetNameIndex(const std::wstring& name) override {
    return m_installed->GetNameIndex(name);
  }
  bool LoadFontByName(const std::wstring& name, double size, int style, double dpiX,
                      double dpiY) override {
    if (name == m_family) return LoadFontFromFile(m_file, 0, size, dpiX, dpiY);
    return m_installed->LoadFontByName(name, size, style, dpiX, dpiY);
  }
  void SetUseDefaultFont(bool use) override { m_installed->SetUseDefaultFont(use); }
  bool GetUseDefaultFont() const override { return m_installed->GetUseDefaultFont(); }
  void SetCharSpacing(double spacing) override { m_installed->SetCharSpacing(spacing); }
  double GetCharSpacing() const override { return m_installed->GetCharSpacing(); }
  void SetTextMatrix(double a, double b, double c, double d, double e, double f) override {
    m_installed->SetTextMatrix(a, b, c, d, e, f);
  }
  void GetTextMatrix(double matrix[6]) const override { m_installed->GetTextMatrix(matrix); }
  bool GetGlyphOutline(unsigned int gid, std::vector<NSFonts::CGlyphOutlineStep>* steps) override {
    return m_installed->GetGlyphOutline(gid, steps);
  }
  double GetGlyphAdvancePoints(unsigned int gid) override {
    return m_installed->GetGlyphAdvancePoints(gid);
  }
  NSFonts::IApplicationFonts* GetApplicationFonts() override {
    return m_installed->GetApplicationFonts();
  }

 private:
  NSFonts::IFontManager* m_installed;
  std::wstring m_family, m_file;
};

class FolderFonts : public NSFonts::IApplicationFonts {
 public:
  FolderFonts(std::wstring family, std::wstring file)
      : m_installed(NSFonts::NSApplicationFontsWorker::Create()),
        m_family(std::move(family)),
        m_file(std::move(file)) {}
  ~FolderFonts() override { m_installed->Release(); }
  NSFonts::IFontManager* GenerateFontManager() override {
    return new FolderFontManager(m_installed->GenerateFontManager(), m_family, m_file);
  }
  NSFonts::IFontStreams* GetStreams() override { return m_installed->GetStreams(); }
  std::wstring GetFontBySymbol(int code) override { return m_installed->GetFontBySymbol(code); }

 private:
  NSFonts::IApplicationFonts* m_installed;
  std::wstring m_family, m_file;
};

// Pixels of two rasters of one size whose red, green or blue differ by more than 10 %.
size_t DifferingPixels(const uint8_t* a, const uint8_t* b, size_t pixels) {
  size_t differing = 0;
  for (size_t i = 0; i < pixels * 4; i += 4)
    for (size_t c = 0; c < 3; ++c)
      if (std::abs(int(a[i + c]) - int(b[i + c])) > 25) {
        ++differing;
        break;
      }
  return differing;
}

// The raster fallback draws text with the print state's font manager: a family only the
// editors' fonts know draws in their face, as pictor's raster renderer draws that file, not
// in the face fontconfig matches for the name.
TEST(PrintEditorPages, TheRasterDrawsTextWithThePrintFontManager) {
  namespace fs = std::filesystem;
  kel_test::TempFolder folder("kel-print-fonts");
  const fs::path installed = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
  ASSERT_TRUE(fs::exists(installed)) << "fonts-dejavu-core";
  const fs::path face = folder / "fonts" / "EditorsFace.ttf";
  fs::create_directories(face.parent_path());
  fs::copy_file(installed, face);
  const std::wstring family = L"Kel Editors Only Face";

  CDrawingCommandWriter commands;
  commands.Page(60, 20).Brush(0x000000).Font("Kel Editors Only Face", 40).DrawText("MWg", 3, 15);
  FolderFonts fonts(family, face.wstring());
  CPrintData print;
  print.m_arPages.push_back({EncodeCommands(commands), 60, 20});
  print.BeginPrint(&fonts);
  CPrintSettings settings;
  settings.Rotate = false;
  RecordingContext raster;
  print.DrawPage(&raster, settings, 0);
  print.EndPrint();
  ASSERT_EQ(raster.blits.size(), 1u);
  const RecordingContext::Blit& blit = raster.blits[0];

  // The same text straight onto pictor's renderer, from the file and by the name alone.
  auto draw = [&](bool fromFile) {
    const size_t bytes = size_t(blit.width) * size_t(blit.height) * 4;
    auto* white = new uint8_t[bytes];
    std::memset(white, 0xFF, bytes);
    CBgraFrame frame;
    frame.AttachPixels(white, blit.width, blit.height);
    NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> renderer(NSPictor::Create());
    EXPECT_TRUE(renderer->CreateFromBgraFrame(&frame));
    renderer->put_Width(60);
    renderer->put_Height(20);
    renderer->put_BrushType(c_BrushTypeSolid);
    renderer->put_BrushColor1(0);
    renderer->put_BrushAlpha1(255);
    renderer->put_FontName(family);
    if (fromFile) renderer->put_FontPath(face.wstring());
    renderer->put_FontSize(40);
    renderer->put_FontStyle(0);
    renderer->CommandDrawText(L"MWg", 3, 15, 0, 0);
    renderer->Finish();
    return std::vector<uint8_t>(frame.get_Data(), frame.get_Data() + bytes);
  };
  const std::vector<uint8_t> fromFile = draw(true), byName = draw(false);
  const size_t pixels = size_t(blit.width) * size_t(blit.height);
  EXPECT_LT(DifferingPixels(blit.pixels.data(), fromFile.data(), pixels), pixels / 200);
  EXPECT_GT(DifferingPixels(byName.data(), fromFile.data(), pixels), pixels / 50);
}

// The raster fallback decodes a picture once a job: the pages after the first draw it as it
// was when first drawn, even when the file has changed since.
TEST(PrintEditorPages, TheRasterDecodesEachPictureOnceAJob) {
  namespace fs = std::filesystem;
  kel_test::TempFolder folder("kel-print-picture-cache");
  const fs::path media = folder / "recover" / "media";
  fs::create_directories(media);
  const std::string picture = (media / "image1.png").string();
  ASSERT_EQ(RunCommand("convert -size 8x8 xc:red " + picture).exitCode, 0);
  CDrawingCommandWriter commands;
  commands.Page(40, 20).Picture("media/image1.png", 5, 5, 10, 10)
      .Picture("media/image1.png", 20, 5, 10, 10, 128);
  CPrintData print;
  print.m_arPages.push_back({EncodeCommands(commands), 40, 20});
  print.m_arPages.push_back(print.m_arPages[0]);
  print.m_sImageBase = (folder / "recover").string() + "/";
  print.SetBaseUrls(true);
  print.m_arPictureFolders = {media.wstring()};
  print.BeginPrint(nullptr);
  CPrintSettings settings;
  settings.Rotate = false;
  RecordingContext raster;
  print.DrawPage(&raster, settings, 0);
  ASSERT_EQ(RunCommand("convert -size 8x8 xc:blue " + picture).exitCode, 0);
  print.DrawPage(&raster, settings, 1);
  print.EndPrint();
  ASSERT_EQ(raster.blits.size(), 2u);
  for (const RecordingContext::Blit& blit : raster.blits) {
    auto pixel = [&](double xmm, double ymm) {
      const size_t at =
          (size_t(ymm * 96 / 25.4) * size_t(blit.width) + size_t(xmm * 96 / 25.4)) * 4;
      return std::vector<int>{blit.pixels[at], blit.pixels[at + 1], blit.pixels[at + 2]};
    };
    EXPECT_EQ(pixel(10, 10), (std::vector<int>{0, 0, 255}));  // red, opaque
    const std::vector<int> half = pixel(25, 10);  // red at half alpha over the paper
    EXPECT_NEAR(half[0], 127, 3);
    EXPECT_NEAR(half[1], 127, 3);
    EXPECT_EQ(half[2], 255);
  }
}

// The temporary folder of the process, pointed elsewhere for one test.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::string& folder) {
    if (const char* saved = std::getenv("TMPDIR")) m_saved = saved, m_had = true;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTempFolder() {
    if (m_had)
      ::setenv("TMPDIR", m_saved.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  std::string m_saved;
  bool m_had = false;
};

// A picture a page names by a "data:" address is written to a temporary file while the disk
// fills: no file is answered (the picture is left out) and none is left, never a cut one.
TEST(PrintEditorPages, ADataPictureCutByAFullDiskIsLeftOut) {
  kel_test::TempFolder folder("kel-print-data");
  const std::filesystem::path temporary = folder / "tmp";
  std::filesystem::create_directories(temporary);
  ASSERT_EQ(RunCommand("convert -size 200x100 plasma:fractal " + folder.Path().string() + "/p.png")
                .exitCode,
            0);
  const std::string png = FileBytes(folder / "p.png");
  const std::wstring reference = NSStringExt::Utf8ToWide(
      "data:image/png;base64," + NSBase64::Encode(reinterpret_cast<const uint8_t*>(png.data()),
                                                  png.size(), NSBase64::B64_BASE64_FLAG_NOCRLF));
  ScopedTempFolder redirected(temporary.string());
  for (const long long limit : {0LL, 100LL, static_cast<long long>(png.size()) - 1}) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    kel_test::SChildLimits limits;
    limits.fileSizeLimit = limit;
    const int answer = kel_test::RunCallInChild(
        [&] {
          CPrintData print;
          const std::wstring path = print.GetImagePath(reference);
          if (path.empty()) return 0;
          return FileBytes(std::filesystem::path(NSStringExt::WideToUtf8(path))) == png ? 1 : 2;
        },
        limits);
    EXPECT_EQ(answer, 0) << (answer == 2 ? "a cut picture was answered" : "a picture was written");
    EXPECT_TRUE(kel_test::FolderSnapshot(temporary).empty()) << "a temporary file stays";
  }
}

// References that resolve to one address ("image1.png", "media/image1.png", the address
// itself) share one fetched file, and the end of the job leaves the temporary folder as it
// was.
TEST(PrintEditorPages, ReferencesToOneRemotePictureLeaveNoFileBehind) {
  kel_test::TempFolder folder("kel-print-one-address");
  const std::filesystem::path temporary = folder / "tmp";
  std::filesystem::create_directories(temporary);
  ASSERT_EQ(RunCommand("convert -size 6x6 xc:blue " + folder.Path().string() + "/p.png").exitCode, 0);
  const std::string png = FileBytes(folder / "p.png");
  kel_test::LoopbackServer server([&png](int fd, const std::string&, const std::atomic<bool>&) {
    kel_test::LoopbackServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           std::to_string(png.size()) + "\r\n\r\n" + png);
  });
  CDrawingCommandWriter commands;
  commands.Page(40, 20).Picture("media/image1.png", 1, 1, 10, 10)
      .Picture("image1.png", 12, 1, 10, 10)
      .Picture(server.Url("/doc/media/image1.png"), 24, 1, 10, 10);
  ScopedTempFolder redirected(temporary.string());
  PictureRecordingRenderer native;
  {
    CPrintData print;
    StartPortalPrint(print, commands, server);
    RecordingContext context;
    context.nativeRenderer = &native;
    print.DrawPage(&context, CPrintSettings(), 0);
    print.EndPrint();
  }
  ASSERT_EQ(native.pictures.size(), 3u);
  for (const auto& picture : native.pictures) EXPECT_EQ(picture.second, png);
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

}  // namespace

// Printing editor pages from a Qt host end to end: the core's print state draws each page
// through a printer context over Qt's PDF printer output. mutool reports the pages and
// sizes asked for, and mutool draw shows each page as pictor's raster renderer draws the same
// commands (ImageMagick counts the pixels that differ by more than 10 %; under 1 % of a
// page may differ, at the edges of shapes; PDF pages with text under 0.5 %, where leaving
// the text out makes 1.5 %). Pages whose fills Qt cannot draw reach the printer as rasters.
#include "print/NativePrintDocument_p.h"
#include "print/PrintData_p.h"

#include <panebridge/QKelPrinterContext.h>
#include <panebridge/QRenderer.h>

#include <pictor/BgraFrame.h>
#include <pictor/Fonts.h>
#include <pictor/MetafileToRenderer.h>
#include <pictor/PictorRenderer.h>
#include <tessel/Base64.h>

#include <gtest/gtest.h>
#include <QImage>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include "DrawingCommandWriter.h"
#include "MetafileWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kel_test::RunCommand;

constexpr double kMmPerPoint = 25.4 / 72;

// A context that notes which pages reached it as rasters.
class NotingContext : public QKelPrinterContext {
 public:
  using QKelPrinterContext::QKelPrinterContext;
  int rasters = 0;
  void BitBlt(unsigned char* pixels, const int& sx, const int& sy, const int& w, const int& h,
              const double& x, const double& y, const double& tw, const double& th,
              const double& angle) override {
    ++rasters;
    QKelPrinterContext::BitBlt(pixels, sx, sy, w, h, x, y, tw, th, angle);
  }
};

struct TestPage {
  const char* name;
  double widthPt, heightPt;
  std::string commands;
  bool native;  // drawn by the Qt renderer, not as a raster
};

std::vector<TestPage> Pages() {
  std::vector<TestPage> pages;
  {
    const double w = 360 * kMmPerPoint, h = 504 * kMmPerPoint;
    CDrawingCommandWriter c;
    c.Page(w, h).Brush(0x0000FF).FillRect(10, 10, 60, 40);
    c.Brush(0x00A000, 128).FillRect(40, 30, 60, 60);  // half-transparent green over red
    c.Pen(0xFF0000, 255, 2).Start().MoveTo(15, 120).CurveTo(40, 90, 80, 150, 110, 120)
        .LineTo(110, 160).Close().Draw(c_nStroke | c_nEvenOddFillMode).End();
    pages.push_back({"solid fills, alpha and a stroke", 360, 504, c.Data(), true});
  }
  {
    const double w = 720 * kMmPerPoint, h = 360 * kMmPerPoint;
    CDrawingCommandWriter c;
    c.Page(w, h).Brush(0x333333).FillRect(5, 5, 40, 40);
    c.LinearBrush(60, 0, 240, 0, 0x0000FF, 0xFF0000).FillRect(60, 20, 180, 80);
    pages.push_back({"a linear gradient", 720, 360, c.Data(), false});
  }
  {
    const double w = 288 * kMmPerPoint, h = 288 * kMmPerPoint;
    CDrawingCommandWriter c;
    c.Page(w, h).RadialBrush(50, 50, 0, 50, 50, 40, 0xFFFFFF, 0x008000).FillRect(10, 10, 80, 80);
    pages.push_back({"a radial gradient", 288, 288, c.Data(), false});
  }
  return pages;
}

CPrintPageRecord RecordOf(const TestPage& page) {
  return {NSBase64::Encode(reinterpret_cast<const uint8_t*>(page.commands.data()),
                           page.commands.size(), NSBase64::B64_BASE64_FLAG_NOCRLF),
          page.widthPt * kMmPerPoint, page.heightPt * kMmPerPoint};
}

QPageSize PageSizeOf(const TestPage& page) {
  return QPageSize(QSizeF(page.widthPt, page.heightPt), QPageSize::Point, QString(),
                   QPageSize::ExactMatch);
}

// The page's commands drawn by pictor's raster renderer at 72 dpi, saved as a PNG.
void DrawReference(const TestPage& page, const std::string& path) {
  const int w = int(page.widthPt), h = int(page.heightPt);
  CBgraFrame frame;
  auto* pixels = new uint8_t[size_t(w) * h * 4];
  std::memset(pixels, 0xFF, size_t(w) * h * 4);
  frame.put_Width(w);
  frame.put_Height(h);
  frame.put_Stride(4 * w);
  frame.put_Data(pixels);
  NSPictor::IPictorRenderer* renderer = NSPictor::Create();
  ASSERT_TRUE(renderer->CreateFromBgraFrame(&frame));
  IMetafileToRenderter player(renderer);
  NSWebSuiteBinToPdf::ConvertBufferToRenderer(
      reinterpret_cast<const uint8_t*>(page.commands.data()), page.commands.size(), &player);
  renderer->Finish();
  renderer->Release();
  ASSERT_TRUE(frame.SaveFile(std::wstring(path.begin(), path.end()), 4));
}

std::vector<std::pair<double, double>> MediaBoxes(const std::string& info) {
  std::vector<std::pair<double, double>> boxes;
  std::istringstream lines(info);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("[ 0 0 ");
    double w = 0, h = 0;
    if (at != std::string::npos && std::sscanf(line.c_str() + at, "[ 0 0 %lf %lf ]", &w, &h) == 2)
      boxes.emplace_back(w, h);
  }
  return boxes;
}

TEST(QtPrinting, EditorPagesPrintToQtsPdfOutputAsTheRasterRendererDrawsThem) {
  kel_test::TempFolder folder;
  const std::string pdf = folder.Path().string() + "/printed.pdf";
  const std::vector<TestPage> pages = Pages();
  CPrintData print;
  for (const TestPage& page : pages) print.m_arPages.push_back(RecordOf(page));
  CPrintSettings settings;

  auto* context = new NotingContext(QPrinter::HighResolution);
  QPrinter* printer = context->getPrinter();
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(pdf));
  printer->setResolution(300);
  printer->setPageSize(PageSizeOf(pages[0]));
  ASSERT_TRUE(context->BeginPaint());
  print.BeginPrint(nullptr);
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].name);
    if (i > 0) {
      printer->setPageSize(PageSizeOf(pages[i]));
      ASSERT_TRUE(printer->newPage());
    }
    const int before = context->rasters;
    print.DrawPage(context, settings, int(i));
    EXPECT_EQ(context->rasters - before, pages[i].native ? 0 : 1);
  }
  context->EndPaint();
  print.EndPrint();
  context->Release();

  const std::string info = RunCommand("mutool info " + pdf + " 2>&1").output;
  EXPECT_NE(info.find("Pages: 3"), std::string::npos) << info;
  const auto boxes = MediaBoxes(info);
  ASSERT_EQ(boxes.size(), pages.size()) << info;
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i].name);
    EXPECT_NEAR(boxes[i].first, pages[i].widthPt, 0.5);
    EXPECT_NEAR(boxes[i].second, pages[i].heightPt, 0.5);

    const std::string drawn = folder.Path().string() + "/drawn" + std::to_string(i + 1) + ".png";
    const std::string reference = folder.Path().string() + "/reference" + std::to_string(i + 1) + ".png";
    ASSERT_EQ(RunCommand("mutool draw -q -r 72 -o " + drawn + " " + pdf + " " +
                         std::to_string(i + 1)).exitCode, 0);
    DrawReference(pages[i], reference);
    const std::string size = RunCommand("identify -format '%w %h' " + drawn).output;
    EXPECT_EQ(size, std::to_string(int(pages[i].widthPt)) + " " +
                        std::to_string(int(pages[i].heightPt)));
    const std::string differing =
        RunCommand("compare -metric AE -fuzz 10% " + drawn + " " + reference + " null: 2>&1")
            .output;
    const double share = std::atof(differing.c_str()) / (pages[i].widthPt * pages[i].heightPt);
    EXPECT_LT(share, 0.01) << differing;
    // The page is not blank: the drawing shows against the white paper.
    const std::string white =
        RunCommand("compare -metric AE -fuzz 10% " + drawn + " -size " +
                   std::to_string(int(pages[i].widthPt)) + "x" +
                   std::to_string(int(pages[i].heightPt)) + " xc:white null: 2>&1").output;
    EXPECT_GT(std::atof(white.c_str()), 1000) << white;
  }
}

// A PDF page printed through the Qt renderer: text becomes filled outlines of the file's own
// fonts, and a landscape page on portrait paper is turned by a quarter. mutool draws the
// printed pages as it draws the file's own (the turned one turned back).
// ghostscript's PDF of the PostScript text, as dir + "/doc.pdf"; empty when gs fails.
std::string PdfFromPostScript(const std::string& dir, const std::string& postScript) {
  std::ofstream(dir + "/doc.ps") << postScript;
  const std::string pdf = dir + "/doc.pdf";
  return RunCommand("gs -q -sDEVICE=pdfwrite -o " + pdf + " " + dir + "/doc.ps").exitCode == 0
             ? pdf
             : std::string();
}

struct PrintedPdf {
  size_t pages = 0;
  int rasters = 0;
};

// Prints every page of a PDF file through the core's print state, with the fonts the core's
// manager hands every print document, onto Qt's PDF output on paper of 200 x 300 points.
PrintedPdf PrintPdfThroughQt(const std::string& source, const std::wstring& tempFolder,
                             const std::string& printed, int dpi) {
  PrintedPdf result;
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  EXPECT_NE(fonts, nullptr);
  if (!fonts) return result;
  CPrintData print;
  print.m_pNativePrintDocument = std::make_unique<CKelNativePrintDocument>(L"");
  print.m_pNativePrintDocument->m_pFonts = fonts;
  print.m_pNativePrintDocument->Open(513);
  print.m_pNativePrintDocument->Load(std::wstring(source.begin(), source.end()), tempFolder);
  print.m_pNativePrintDocument->GetPages(&print.m_arPages);
  result.pages = print.m_arPages.size();

  auto* context = new NotingContext(QPrinter::HighResolution);
  QPrinter* printer = context->getPrinter();
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(printed));
  printer->setResolution(dpi);
  printer->setPageSize(QPageSize(QSizeF(200, 300), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch));
  EXPECT_TRUE(context->BeginPaint());
  for (size_t i = 0; i < result.pages; ++i) {
    if (i > 0) {
      EXPECT_TRUE(printer->newPage());
    }
    print.DrawPage(context, CPrintSettings(), int(i));
  }
  context->EndPaint();
  result.rasters = context->rasters;
  context->Release();
  print.EndPrint();
  fonts->Release();
  return result;
}

TEST(QtPrinting, PdfPagesWithTextPrintNativelyAndTurnToFitThePaper) {
  kel_test::TempFolder folder;
  const std::string dir = folder.Path().string();
  const std::string source = PdfFromPostScript(dir,
      "%!PS\n"
         "<< /PageSize [300 200] >> setpagedevice\n"
         "1 0 0 setrgbcolor 20 20 100 60 rectfill\n"
         "/Helvetica findfont 36 scalefont setfont 0 0 0.6 setrgbcolor 30 120 moveto "
         "(Printed) show showpage\n"
         "<< /PageSize [200 300] >> setpagedevice\n"
         "0 0.5 0 setrgbcolor 10 10 80 200 rectfill\n"
         "/Times-Bold findfont 28 scalefont setfont 0 0 0 setrgbcolor 20 250 moveto "
         "(Qt page) show showpage\n");
  ASSERT_FALSE(source.empty());

  const std::string printed = dir + "/printed.pdf";
  const PrintedPdf result = PrintPdfThroughQt(source, folder.Path().wstring(), printed, 600);
  ASSERT_EQ(result.pages, 2u);
  EXPECT_EQ(result.rasters, 0);  // solid fills and text: all drawn by the Qt renderer

  const std::string info = RunCommand("mutool info " + printed + " 2>&1").output;
  EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
  for (const auto& box : MediaBoxes(info)) {
    EXPECT_NEAR(box.first, 200, 0.5);
    EXPECT_NEAR(box.second, 300, 0.5);
  }
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::string ours = dir + "/ours" + std::to_string(page) + ".png";
    const std::string theirs = dir + "/theirs" + std::to_string(page) + ".png";
    ASSERT_EQ(RunCommand("mutool draw -q -r 72 -o " + ours + " " + printed + " " +
                         std::to_string(page)).exitCode, 0);
    ASSERT_EQ(RunCommand("mutool draw -q -r 72 -o " + theirs + " " + source + " " +
                         std::to_string(page)).exitCode, 0);
    if (page == 1) {  // turned a quarter clockwise onto the portrait paper
      ASSERT_EQ(RunCommand("convert " + theirs + " -rotate 90 " + theirs).exitCode, 0);
    }
    const std::string differing =
        RunCommand("compare -metric AE -fuzz 10% " + ours + " " + theirs + " null: 2>&1").output;
    EXPECT_LT(std::atof(differing.c_str()) / (200 * 300), 0.005) << differing;
  }
}


// The red, green and blue of a pixel of a binary PPM picture (mutool draw's), or nothing
// outside the picture.
struct Ppm {
  int width = 0, height = 0;
  std::string pixels;
  explicit Ppm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    if (magic != "P6" || depth != 255 || width <= 0 || height <= 0) width = height = 0;
    pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (pixels.size() < size_t(width) * size_t(height) * 3) width = height = 0;
  }
  std::vector<int> At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
    return {uint8_t(pixels[at]), uint8_t(pixels[at + 1]), uint8_t(pixels[at + 2])};
  }
};

// Texture fills printed through Qt's PDF printer keep their placement: a red|blue picture
// stretched over an 80 mm square shows a red left and a blue right half, and a tiled one
// repeats at the picture's size at 96 dpi (20 pixels, 5.29 mm). mutool draws the pages at
// 10 pixels a millimetre.
TEST(QtPrinting, TextureFillsKeepTheirPlacementInQtsPdfOutput) {
  kel_test::TempFolder folder;
  const std::string dir = folder.Path().string();
  QImage halves(20, 20, QImage::Format_ARGB32);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) halves.setPixelColor(x, y, x < 10 ? Qt::red : Qt::blue);
  ASSERT_TRUE(halves.save(QString::fromStdString(dir + "/halves.png")));
  kel_test::EmfWriter emf;
  emf.Pen(1, 0, 0, 5).Select(1).Brush(2, 0x0000FF).Select(2).Rectangle(0, 0, 50, 100);
  emf.Brush(3, 0xFF0000).Select(3).Rectangle(50, 0, 100, 100);
  std::ofstream(dir + "/halves.emf", std::ios::binary) << emf.File(100, 100);

  const double tile = 20 * 25.4 / 96;
  std::vector<double> tiledRed, tiledBlue;
  for (int k : {3, 8, 15}) {
    tiledRed.push_back(k * tile + tile / 4);
    tiledBlue.push_back(k * tile + tile * 3 / 4);
  }
  const struct {
    const char* picture;
    long mode;
    std::vector<double> red, blue;  // millimetres across the middle row
  } cases[] = {{"halves.png", 0, {15, 25, 45}, {55, 75, 85}},
               {"halves.emf", 0, {15, 25, 45}, {55, 75, 85}},
               {"halves.png", 1, tiledRed, tiledBlue}};

  const std::string pdf = dir + "/textures.pdf";
  auto* context = new QKelPrinterContext(QPrinter::HighResolution);
  QPrinter* printer = context->getPrinter();
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(pdf));
  printer->setResolution(300);
  printer->setPageSize(QPageSize(QSizeF(100, 100), QPageSize::Millimeter, QString(),
                                 QPageSize::ExactMatch));
  ASSERT_TRUE(context->BeginPaint());
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (i > 0) {
      ASSERT_TRUE(printer->newPage());
    }
    auto* renderer = static_cast<NSQRenderer::CQRenderer*>(context->GetNativeRenderer());
    ASSERT_NE(renderer, nullptr);
    renderer->put_Width(100);
    renderer->put_Height(100);
    const std::string path = dir + "/" + cases[i].picture;
    renderer->put_BrushType(c_BrushTypeTexture);
    renderer->put_BrushTexturePath(std::wstring(path.begin(), path.end()));
    renderer->put_BrushTextureMode(cases[i].mode);
    renderer->PathCommandMoveTo(10, 10);
    renderer->PathCommandLineTo(90, 10);
    renderer->PathCommandLineTo(90, 90);
    renderer->PathCommandLineTo(10, 90);
    renderer->PathCommandClose();
    EXPECT_EQ(renderer->DrawPath(c_nWindingFillMode), 0);
    renderer->Release();
  }
  context->EndPaint();
  context->Release();

  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].picture) + " mode " + std::to_string(cases[i].mode));
    const std::string drawn = dir + "/page" + std::to_string(i + 1) + ".ppm";
    ASSERT_EQ(RunCommand("mutool draw -q -r 254 -o " + drawn + " " + pdf + " " +
                         std::to_string(i + 1)).exitCode, 0);
    const Ppm page(drawn);
    ASSERT_NEAR(page.width, 1000, 1);
    ASSERT_NEAR(page.height, 1000, 1);
    const std::vector<int> red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};
    auto near = [](const std::vector<int>& got, const std::vector<int>& want) {
      if (got.size() != 3) return false;
      for (int c = 0; c < 3; ++c)
        if (std::abs(got[size_t(c)] - want[size_t(c)]) > 24) return false;
      return true;
    };
    for (double x : cases[i].red)
      for (double y : {20.0, 50.0, 80.0})
        EXPECT_TRUE(near(page.At(int(x * 10), int(y * 10)), red)) << x << " mm, " << y << " mm";
    for (double x : cases[i].blue)
      for (double y : {20.0, 50.0, 80.0})
        EXPECT_TRUE(near(page.At(int(x * 10), int(y * 10)), blue)) << x << " mm, " << y << " mm";
    EXPECT_TRUE(near(page.At(50, 50), white));
    EXPECT_TRUE(near(page.At(950, 950), white));
  }
}

// A checkered texture tiled at 96 dpi over many tiles prints at its own scale through
// Qt's PDF printer, whether the fill is drawn tile by tile (60 x 60 tiles) or, past the
// renderer's tile bound, with one texture brush (72 x 72): mutool draws the page at 96 dpi,
// where every texel is one pixel, and nearly every pixel of the fill has the texel's colour.
TEST(QtPrinting, TiledTexturesKeepTheirScaleInQtsPdfOutputForAnyNumberOfTiles) {
  kel_test::TempFolder folder;
  const std::string dir = folder.Path().string();
  // 4 x 4 texels: red and blue cells of 2 x 2.
  QImage checker(4, 4, QImage::Format_ARGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) checker.setPixelColor(x, y, (x / 2 + y / 2) % 2 ? Qt::blue : Qt::red);
  const std::string texture = dir + "/checker.png";
  ASSERT_TRUE(checker.save(QString::fromStdString(texture)));
  const double texel = 25.4 / 96;
  for (int tiles : {60, 72}) {
    SCOPED_TRACE(std::to_string(tiles) + " x " + std::to_string(tiles) + " tiles");
    const double side = tiles * 4 * texel, page = side + 10;
    const std::string pdf = dir + "/tiles" + std::to_string(tiles) + ".pdf";
    auto* context = new QKelPrinterContext(QPrinter::HighResolution);
    QPrinter* printer = context->getPrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    printer->setResolution(300);
    printer->setPageSize(QPageSize(QSizeF(page, page), QPageSize::Millimeter, QString(),
                                   QPageSize::ExactMatch));
    printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    ASSERT_TRUE(context->BeginPaint());
    auto* renderer = static_cast<NSQRenderer::CQRenderer*>(context->GetNativeRenderer());
    ASSERT_NE(renderer, nullptr);
    renderer->put_Width(page);
    renderer->put_Height(page);
    renderer->put_BrushType(c_BrushTypeTexture);
    renderer->put_BrushTexturePath(std::wstring(texture.begin(), texture.end()));
    renderer->put_BrushTextureMode(1);
    renderer->PathCommandMoveTo(0, 0);
    renderer->PathCommandLineTo(side, 0);
    renderer->PathCommandLineTo(side, side);
    renderer->PathCommandLineTo(0, side);
    renderer->PathCommandClose();
    EXPECT_EQ(renderer->DrawPath(c_nWindingFillMode), 0);
    renderer->Release();
    context->EndPaint();
    context->Release();

    const std::string drawn = dir + "/tiles" + std::to_string(tiles) + ".ppm";
    ASSERT_EQ(RunCommand("mutool draw -q -r 96 -o " + drawn + " " + pdf + " 1").exitCode, 0);
    const Ppm drawnPage(drawn);
    const int pixels = tiles * 4;
    ASSERT_GE(drawnPage.width, pixels);
    int right = 0;
    for (int y = 0; y < pixels; ++y)
      for (int x = 0; x < pixels; ++x) {
        const std::vector<int> got = drawnPage.At(x, y);
        const bool blue = (x / 2 + y / 2) % 2 != 0;
        if (got.size() == 3 && std::abs(got[0] - (blue ? 0 : 255)) < 64 && got[1] < 64 &&
            std::abs(got[2] - (blue ? 255 : 0)) < 64)
          ++right;
      }
    EXPECT_GT(double(right) / (pixels * pixels), 0.95) << right << " of " << pixels * pixels;
  }
}

}  // namespace

namespace {

// PDF pages filled with gradients (a shading painted by itself, and a shading pattern as the
// fill of a path) go to the printer as a raster, which the Qt renderer would otherwise print
// as seamed flat bands, and the printed page looks as mutool draws the document.
TEST(QtPrinting, PdfPagesWithGradientsPrintAsMutoolDrawsThem) {
  kel_test::TempFolder folder;
  const std::string dir = folder.Path().string();
  const std::string source = PdfFromPostScript(dir,
      "%!PS\n"
         "<< /PageSize [200 300] >> setpagedevice\n"
         "0 0 1 setrgbcolor 10 10 60 60 rectfill\n"
         "gsave 20 100 160 80 rectclip << /ShadingType 2 /ColorSpace /DeviceRGB "
         "/Coords [20 0 180 0] /Extend [true true] /Function << /FunctionType 2 /Domain [0 1] "
         "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> shfill grestore\n"
         "<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceRGB "
         "/Coords [100 240 0 100 240 50] /Extend [true true] /Function << /FunctionType 2 "
         "/Domain [0 1] /C0 [1 1 0] /C1 [0 0.5 0] /N 1 >> >> >> matrix makepattern setpattern\n"
         "60 200 80 80 rectfill showpage\n");
  ASSERT_FALSE(source.empty());

  const std::string printed = dir + "/printed.pdf";
  const PrintedPdf result = PrintPdfThroughQt(source, folder.Path().wstring(), printed, 300);
  ASSERT_EQ(result.pages, 1u);

  const std::string ours = dir + "/ours.png", theirs = dir + "/theirs.png";
  ASSERT_EQ(RunCommand("mutool draw -q -r 72 -o " + ours + " " + printed + " 1").exitCode, 0);
  ASSERT_EQ(RunCommand("mutool draw -q -r 72 -o " + theirs + " " + source + " 1").exitCode, 0);
  // The raster's resampling moves the shapes' one-pixel edges by more than 10 %, not by 20 %.
  const std::string differing =
      RunCommand("compare -metric AE -fuzz 20% " + ours + " " + theirs + " null: 2>&1").output;
  EXPECT_LT(std::atof(differing.c_str()) / (200 * 300), 0.01) << differing;
  EXPECT_EQ(result.rasters, 1) << "the probe sends the page with gradients to the raster";
}

}  // namespace

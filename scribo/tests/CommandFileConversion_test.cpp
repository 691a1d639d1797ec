// Drawing-command files converted to PDF draw, in mutool, as the picture cairo paints from
// the same commands (ImageMagick compare). The cairo painter here stands in for pictor's
// raster renderer: it plays the file through pictor's player as well.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <kel_test/CostGrowth.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include "../fonts/tests/FontPaths.h"
#include "DrawingCommandWriter.h"
#include "RecordingRenderer.h"
#include "pictor/BgraFrame.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/PictorRenderer.h"
#include "pictor/MetafileToRenderer.h"
#include "pictor/NullRenderer.h"
#include "scribo/PdfRenderer.h"

namespace {

namespace fs = std::filesystem;

constexpr double kPixelsPerMm = 72 / 25.4;

// Paints the calls of one page with cairo at 72 dpi: solid brushes, pens, transforms, paths.
class CCairoPainter : public CRecordingRenderer {
 public:
  ~CCairoPainter() override {
    if (m_pCairo) cairo_destroy(m_pCairo);
    if (m_pSurface) cairo_surface_destroy(m_pSurface);
  }
  long put_Width(const double& value) override { m_dWidth = value; return 0; }
  long put_Height(const double& value) override {
    m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Pixels(m_dWidth), Pixels(value));
    m_pCairo = cairo_create(m_pSurface);
    cairo_set_source_rgb(m_pCairo, 1, 1, 1);
    cairo_paint(m_pCairo);
    return 0;
  }
  long put_PenColor(const long& value) override { m_lPen = value; return 0; }
  long put_PenSize(const double& value) override { m_dPenSize = value; return 0; }
  long put_BrushColor1(const long& value) override { m_lBrush = value; return 0; }
  long SetTransform(const double& a, const double& b, const double& c, const double& d,
                    const double& e, const double& f) override {
    const double m[6] = {a, b, c, d, e, f};
    std::copy(m, m + 6, m_dMatrix);
    return 0;
  }
  long PathCommandStart() override { return Cairo() ? (cairo_new_path(m_pCairo), 0) : 0; }
  long PathCommandMoveTo(const double& x, const double& y) override {
    if (Cairo()) cairo_move_to(m_pCairo, X(x, y), Y(x, y));
    return 0;
  }
  long PathCommandLineTo(const double& x, const double& y) override {
    if (Cairo()) cairo_line_to(m_pCairo, X(x, y), Y(x, y));
    return 0;
  }
  long PathCommandCurveTo(const double& x1, const double& y1, const double& x2, const double& y2,
                          const double& x3, const double& y3) override {
    if (Cairo())
      cairo_curve_to(m_pCairo, X(x1, y1), Y(x1, y1), X(x2, y2), Y(x2, y2), X(x3, y3), Y(x3, y3));
    return 0;
  }
  long PathCommandClose() override { return Cairo() ? (cairo_close_path(m_pCairo), 0) : 0; }
  long DrawPath(const long& flags) override {
    if (!Cairo()) return 0;
    if (flags & (c_nWindingFillMode | c_nEvenOddFillMode)) {
      cairo_set_fill_rule(m_pCairo, flags & c_nEvenOddFillMode ? CAIRO_FILL_RULE_EVEN_ODD
                                                               : CAIRO_FILL_RULE_WINDING);
      Source(m_lBrush);
      cairo_fill_preserve(m_pCairo);
    }
    if (flags & c_nStroke) {
      Source(m_lPen);
      cairo_set_line_width(m_pCairo, m_dPenSize * kPixelsPerMm);
      // The renderer's pen starts with round caps and joins.
      cairo_set_line_cap(m_pCairo, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(m_pCairo, CAIRO_LINE_JOIN_ROUND);
      cairo_stroke_preserve(m_pCairo);
    }
    return 0;
  }

  bool WritePng(const fs::path& path) {
    return m_pSurface &&
           cairo_surface_write_to_png(m_pSurface, path.string().c_str()) == CAIRO_STATUS_SUCCESS;
  }

 private:
  static int Pixels(double mm) { return static_cast<int>(std::lround(mm * kPixelsPerMm)); }
  bool Cairo() const { return m_pCairo != nullptr; }
  double X(double x, double y) const {
    return (m_dMatrix[0] * x + m_dMatrix[2] * y + m_dMatrix[4]) * kPixelsPerMm;
  }
  double Y(double x, double y) const {
    return (m_dMatrix[1] * x + m_dMatrix[3] * y + m_dMatrix[5]) * kPixelsPerMm;
  }
  void Source(long bgr) {
    cairo_set_source_rgb(m_pCairo, (bgr & 0xFF) / 255.0, ((bgr >> 8) & 0xFF) / 255.0,
                         ((bgr >> 16) & 0xFF) / 255.0);
  }

  cairo_surface_t* m_pSurface = nullptr;
  cairo_t* m_pCairo = nullptr;
  double m_dWidth = 0;
  double m_dPenSize = 0;
  long m_lPen = 0, m_lBrush = 0;
  double m_dMatrix[6] = {1, 0, 0, 1, 0, 0};
};

std::wstring Wide(const fs::path& path) {
  const std::string text = path.string();
  return std::wstring(text.begin(), text.end());
}

void WriteBytes(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// pictor's raster renderer draws the same commands as mutool draws the PDF, judged as the
// project's pixel judge does: both shrunk four times (`shrink` percent), the percentage of
// pixels differing by more than 10 % (`fuzz`; the renderers' default line caps differ:
// round there, flat here). mutool rounds the page's pixel size up: both are cut to ours
// first. -1 when a tool failed.
double PercentDiffering(const fs::path& folder, const std::string& ours, const std::string& drawn,
                        int shrinkPercent = 25, int fuzz = 10) {
  const std::string size =
      kel_test::RunCommand("identify -format '%wx%h' " + (folder / ours).string()).output;
  const std::string shrink = " -crop " + size + "+0+0 +repage -filter box -resize " +
                             std::to_string(shrinkPercent) + "% ";
  for (const std::string& name : {ours, drawn}) {
    if (kel_test::RunCommand("convert " + (folder / name).string() + shrink +
                             (folder / ("4" + name)).string()).exitCode != 0)
      return -1;
  }
  const auto differing = kel_test::RunCommand("compare -metric AE -fuzz " + std::to_string(fuzz) + "% " +
                                              (folder / ("4" + ours)).string() + " " +
                                              (folder / ("4" + drawn)).string() + " null: 2>&1");
  const std::string pixels = kel_test::RunCommand(
      "identify -format '%[fx:w*h]' " + (folder / ("4" + drawn)).string()).output;
  if (differing.exitCode == 2 || differing.output.empty() || pixels.empty()) return -1;
  return std::stod(differing.output) * 100 / std::stod(pixels);
}

// The commands of a one-page file played onto pictor's raster renderer at 72 dpi, as a PNG;
// the pictures they name are looked up in `media`.
bool RasterPng(const std::string& data, const fs::path& png, const fs::path& media = {}) {
  // The page command's size: the first two lengths after the magic and the code.
  if (data.size() < 13 || data[4] != NSWebSuiteBinToPdf::DrawCmdPage) return false;
  auto length = [&](size_t at) {
    int32_t value = 0;
    std::memcpy(&value, data.data() + at, 4);
    return value / 1000.0;
  };
  const double width = length(5), height = length(9);
  const int pixelsWide = static_cast<int>(std::lround(width * kPixelsPerMm));
  const int pixelsHigh = static_cast<int>(std::lround(height * kPixelsPerMm));
  CBgraFrame frame;
  frame.put_Width(pixelsWide);
  frame.put_Height(pixelsHigh);
  frame.put_Stride(4 * pixelsWide);
  frame.put_Data(new unsigned char[size_t(4) * pixelsWide * pixelsHigh]);
  const NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> renderer(NSPictor::Create());
  renderer->put_Width(width);
  renderer->put_Height(height);
  bool played = renderer->CreateFromBgraFrame(&frame);
  if (played) {
    renderer->Clear(0xFFFFFF, 255);
    IMetafileToRenderter player(renderer.get());
    player.SetMediaDirectory(media.wstring());
    played = NSWebSuiteBinToPdf::ConvertBufferToRenderer(
        reinterpret_cast<const uint8_t*>(data.data()), data.size(), &player);
    renderer->Finish();
  }
  return played && frame.SaveFile(png.wstring(), 4);
}

TEST(CommandFileConversion, ConvertedPagesDrawAsCairoPaintsTheSameCommands) {
  kel_test::TempFolder folder{"scribo-commands"};
  struct TCase {
    const char* name;
    CDrawingCommandWriter file;
  };
  std::vector<TCase> cases;
  cases.push_back({"filled squares", {}});
  cases.back().file.Page(60, 40).Brush(0x0000FF).FillRect(5, 5, 20, 20).Brush(0xFF0000)
      .FillRect(30, 10, 25, 25);
  cases.push_back({"stroked curve", {}});
  cases.back().file.Page(50, 50).Pen(0x008000, 255, 2).Start().MoveTo(5, 45)
      .CurveTo(5, 5, 45, 5, 45, 45).Draw(c_nStroke).End();
  cases.push_back({"even-odd star", {}});
  cases.back().file.Page(50, 50).Brush(0x00A0FF).Start().MoveTo(25, 2).LineTo(39, 46)
      .LineTo(2, 18).LineTo(48, 18).LineTo(11, 46).Close().Draw(c_nEvenOddFillMode).End();
  cases.push_back({"rotated and scaled", {}});
  cases.back().file.Page(60, 60).Transform(0.7071, 0.7071, -0.7071, 0.7071, 30, 5)
      .Brush(0x800080).FillRect(0, 0, 25, 25).Transform(1, 0, 0, 1, 0, 0).Pen(0, 255, 1)
      .Start().MoveTo(2, 55).LineTo(58, 55).Draw(c_nStroke).End();
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path input = folder.Path() / "commands.bin", pdf = folder.Path() / "out.pdf";
    WriteBytes(input, test.file.Data());
    fs::remove(pdf);
    CPdfRenderer renderer(nullptr);
    ASSERT_EQ(renderer.OnlineWordToPdfFromBinary(Wide(input), Wide(pdf)), 0);

    CCairoPainter painter;
    IMetafileToRenderter player(&painter);
    const std::string& data = test.file.Data();
    ASSERT_TRUE(NSWebSuiteBinToPdf::ConvertBufferToRenderer(
        reinterpret_cast<const uint8_t*>(data.data()), data.size(), &player));
    ASSERT_TRUE(painter.WritePng(folder.Path() / "expected.png"));
    ASSERT_TRUE(RasterPng(data, folder.Path() / "raster.png"));

    const auto drawn = kel_test::RunCommand("mutool draw -q -r 72 -o " +
                                            (folder.Path() / "drawn.png").string() + " " +
                                            pdf.string() + " 1 2>&1");
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    // Pixels that differ by more than a quarter: the edges smoothed differently, no more.
    const auto compared = kel_test::RunCommand(
        "compare -metric AE -fuzz 25% " + (folder.Path() / "expected.png").string() + " " +
        (folder.Path() / "drawn.png").string() + " null: 2>&1");
    ASSERT_NE(compared.exitCode, 2) << compared.output;
    EXPECT_LT(std::stod(compared.output), 12) << compared.output;
    EXPECT_LT(PercentDiffering(folder.Path(), "raster.png", "drawn.png"), 2.5);
  }
}

// Converts the commands with the installed fonts into `pdf`; the pictures they name are
// looked up beside the command file.
int Convert(const CDrawingCommandWriter& file, const fs::path& folder, const fs::path& pdf) {
  const fs::path input = folder / "commands.bin";
  WriteBytes(input, file.Data());
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  CPdfRenderer renderer(fonts.get());
  return renderer.OnlineWordToPdfFromBinary(Wide(input), Wide(pdf));
}

std::string Output(const std::string& command) { return kel_test::RunCommand(command).output; }

// Red, green and blue of a pixel of a picture, each rounded to a quarter (mutool's colour
// conversion gives 254 for 255).
std::string QuarterRgb(const fs::path& png, int x, int y) {
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  return Output("convert " + png.string() + " -format '%[fx:round(4*" + at + ".r)] %[fx:round(4*" +
                at + ".g)] %[fx:round(4*" + at + ".b)]' info:");
}

// The glyph indices of the characters in a font file, as fontTools reads its cmap.
std::vector<uint32_t> GlyphIndices(const std::string& font, const std::string& characters) {
  const std::string out = Output("/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import "
                                 "TTFont\nf = TTFont(sys.argv[1])\nm = f.getBestCmap()\nprint(' '.join("
                                 "str(f.getGlyphID(m[ord(c)])) for c in sys.argv[2]))\" " +
                                 font + " '" + characters + "'");
  std::vector<uint32_t> glyphs;
  std::istringstream in(out);
  for (uint32_t glyph = 0; in >> glyph;) glyphs.push_back(glyph);
  return glyphs;
}

// Clips (one after another, even-odd, reset), glyph-index text and 1-bit pictures: mutool
// draws the converted PDF as pictor's raster renderer draws the same commands.
TEST(CommandFileConversion, ClipsGlyphTextAndBitmapsDrawAsTheRasterDraws) {
  SKIP_WITHOUT_FONT(FontTest::DEJAVU);
  kel_test::TempFolder folder{"scribo-commands"};
  const std::vector<uint32_t> glyphs = GlyphIndices(FontTest::DEJAVU, "HiX");
  ASSERT_EQ(glyphs.size(), 3u);
  const double mm = 25.4 / 72;  // one pixel of the 72 dpi pictures: edges fall on pixels
  // 112 x 56 pixels, one a point: squares of 16, black and white in turn.
  std::string checker;
  for (int y = 0; y < 56; ++y)
    for (int x = 0; x < 14; ++x) checker += char((x / 2 + y / 16) % 2 ? 0x00 : 0xFF);
  struct TCase {
    const char* name;
    CDrawingCommandWriter file;
    const char* text;  // what mutool's text layer shows
    // mutool fits pictures to whole pixels, which may stretch one by a row: the picture's
    // squares are compared shrunk eight times, where a row weighs an eighth.
    int shrink = 25, fuzz = 10;
  };
  std::vector<TCase> cases;
  cases.push_back({"clips then reset", {}, ""});
  cases.back().file.Page(170 * mm, 113 * mm).Start().MoveTo(14 * mm, 14 * mm)
      .LineTo(128 * mm, 14 * mm).LineTo(128 * mm, 85 * mm).LineTo(14 * mm, 85 * mm).Close()
      .Clip().End().Start().MoveTo(57 * mm, 0).LineTo(170 * mm, 0).LineTo(170 * mm, 113 * mm)
      .LineTo(57 * mm, 113 * mm).Close().Clip().End().Brush(0xFF0000)
      .FillRect(0, 0, 170 * mm, 113 * mm).ResetClip().Brush(0x0000FF)
      .FillRect(136 * mm, 91 * mm, 28 * mm, 17 * mm);
  cases.push_back({"even-odd ring", {}, ""});
  cases.back().file.Page(140 * mm, 140 * mm).Start().MoveTo(14 * mm, 14 * mm)
      .LineTo(126 * mm, 14 * mm).LineTo(126 * mm, 126 * mm).LineTo(14 * mm, 126 * mm).Close()
      .MoveTo(42 * mm, 42 * mm).LineTo(98 * mm, 42 * mm).LineTo(98 * mm, 98 * mm)
      .LineTo(42 * mm, 98 * mm).Close().Clip(true).End().Brush(0x008000)
      .FillRect(0, 0, 140 * mm, 140 * mm);
  cases.push_back({"glyph indices", {}, "HiX"});
  cases.back().file.Page(60, 30).Brush(0x800000).Font("DejaVu Sans", 28)
      .GlyphText(glyphs, "HiX", 5, 22);
  cases.push_back({"1-bit picture", {}, "", 12, 20});
  cases.back().file.Page(170 * mm, 113 * mm)
      .Picture1bpp(28 * mm, 28 * mm, 112 * mm, 56 * mm, 112, 56, checker);
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path pdf = folder.Path() / "out.pdf";
    fs::remove(pdf);
    ASSERT_EQ(Convert(test.file, folder.Path(), pdf), 0);
    EXPECT_EQ(kel_test::RunCommand("qpdf --check " + pdf.string()).exitCode, 0);
    ASSERT_TRUE(RasterPng(test.file.Data(), folder.Path() / "raster.png"));
    ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + (folder.Path() / "drawn.png").string() +
                                   " " + pdf.string() + " 1").exitCode, 0);
    const double differing =
        PercentDiffering(folder.Path(), "raster.png", "drawn.png", test.shrink, test.fuzz);
    EXPECT_GE(differing, 0);
    EXPECT_LT(differing, 2.5);
    const std::string text = Output("mutool draw -q -F txt -o - " + pdf.string() + " 1 2>&1");
    EXPECT_NE(text.find(test.text), std::string::npos) << text;
  }
  // The clips kept the blue fill (0xFF0000 in the renderer's order) to 57..128 x 14..85
  // points; the reset let the red one through.
  const fs::path png = folder.Path() / "clips.png";
  ASSERT_EQ(Convert(cases[0].file, folder.Path(), folder.Path() / "clips.pdf"), 0);
  ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + png.string() + " " +
                                 (folder.Path() / "clips.pdf").string() + " 1").exitCode, 0);
  EXPECT_EQ(QuarterRgb(png, 90, 50), "0 0 4");
  EXPECT_EQ(QuarterRgb(png, 30, 50), "4 4 4");
  EXPECT_EQ(QuarterRgb(png, 90, 100), "4 4 4");
  EXPECT_EQ(QuarterRgb(png, 150, 100), "4 0 0");
}

// The mean grey (0 black .. 1 white) of a rectangle (mm) of a 72 dpi picture.
double MeanGrey(const fs::path& png, double x, double y, double w, double h) {
  auto px = [](double mm) { return std::to_string(int(mm * kPixelsPerMm)); };
  const std::string mean = Output("convert " + png.string() + " -colorspace Gray -crop " + px(w) +
                                  "x" + px(h) + "+" + px(x) + "+" + px(y) +
                                  " +repage -format '%[fx:mean]' info:");
  return mean.empty() ? -1 : std::stod(mean);
}

// Texture and hatch brushes: the picture stretched over the path (or over the brush
// rectangle) and the hatch in its two colours, as mutool draws them and as pictor's raster
// renderer draws the same commands (the hatch's lines, thinner than a pixel at 72 dpi, by
// the grey they make).
TEST(CommandFileConversion, TextureAndHatchBrushesFillThePath) {
  kel_test::TempFolder folder{"scribo-commands"};
  ASSERT_EQ(kel_test::RunCommand("convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' "
                                 "+append " + (folder.Path() / "halves.png").string()).exitCode,
            0);
  CDrawingCommandWriter textures, hatch;
  textures.Page(100, 60).TextureBrush("halves.png").FillRect(10, 10, 40, 20)
      .TextureBrush("halves.png", 0, 255, 60, 10, 20, 40).FillRect(60, 10, 30, 20);
  hatch.Page(100, 60).HatchBrush("cross", 0x000000, 0xFFFFFF).FillRect(60, 40, 30, 15);
  const fs::path png = folder.Path() / "drawn.png", raster = folder.Path() / "raster.png";
  for (const CDrawingCommandWriter* file : {&textures, &hatch}) {
    const fs::path pdf = folder.Path() / "brushes.pdf";
    ASSERT_EQ(Convert(*file, folder.Path(), pdf), 0);
    EXPECT_EQ(kel_test::RunCommand("qpdf --check " + pdf.string()).exitCode, 0);
    ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + png.string() + " " +
                                   pdf.string() + " 1").exitCode, 0);
    ASSERT_TRUE(RasterPng(file->Data(), raster, folder.Path()));
    if (file == &hatch) break;
    const double differing = PercentDiffering(folder.Path(), "raster.png", "drawn.png");
    EXPECT_GE(differing, 0);
    EXPECT_LT(differing, 2.5);
  }
  // The hatch: black lines on white, about a quarter of the area inked, in both drawings.
  const double drawnGrey = MeanGrey(png, 60, 40, 30, 15), rasterGrey = MeanGrey(raster, 60, 40, 30, 15);
  EXPECT_GT(drawnGrey, 0.4);
  EXPECT_LT(drawnGrey, 0.95);
  EXPECT_NEAR(rasterGrey, drawnGrey, 0.1);
  EXPECT_NEAR(MeanGrey(raster, 10, 40, 30, 15), 1, 0.01);

  ASSERT_EQ(Convert(textures, folder.Path(), folder.Path() / "brushes.pdf"), 0);
  ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + png.string() + " " +
                                 (folder.Path() / "brushes.pdf").string() + " 1").exitCode, 0);
  const auto at = [&](double x, double y) {
    return QuarterRgb(png, int(x * kPixelsPerMm), int(y * kPixelsPerMm));
  };
  EXPECT_EQ(at(20, 20), "4 0 0");
  EXPECT_EQ(at(40, 20), "0 0 4");
  EXPECT_EQ(at(5, 20), "4 4 4");
  // The brush rectangle 60..80 mm across: its left half red, its right half blue, and
  // nothing beyond it.
  EXPECT_EQ(at(65, 20), "4 0 0");
  EXPECT_EQ(at(75, 20), "0 0 4");
  EXPECT_EQ(at(85, 20), "4 4 4");
  // A texture named outside the media folder is not read, though the file is there.
  fs::create_directories(folder.Path() / "inner");
  CDrawingCommandWriter outside;
  outside.Page(30, 30).TextureBrush("../halves.png").FillRect(10, 10, 10, 10);
  ASSERT_EQ(Convert(outside, folder.Path() / "inner", folder.Path() / "outside.pdf"), 0);
  ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + png.string() + " " +
                                 (folder.Path() / "outside.pdf").string() + " 1").exitCode, 0);
  EXPECT_NE(at(15, 15), "4 0 0");
  EXPECT_NE(at(15, 15), "0 0 4");
}

// Gradient commands carry no alpha: their colours are opaque. mutool and ghostscript draw
// the converted gradients' colours, not the white paper through them.
TEST(CommandFileConversion, GradientsShowTheirColoursInMutoolAndGhostscript) {
  kel_test::TempFolder folder{"scribo-commands"};
  struct TPoint {
    double x, y;  // mm
    const char* rgb;  // rounded to quarters
  };
  struct TCase {
    const char* name;
    CDrawingCommandWriter file;
    std::vector<TPoint> points;
  };
  std::vector<TCase> cases;
  cases.push_back({"linear red to blue", {}, {{7, 20, "4 0 0"}, {30, 20, "2 0 2"}, {53, 20, "0 0 4"}}});
  cases.back().file.Page(60, 40).LinearBrush(5, 0, 55, 0, 0x0000FF, 0xFF0000).FillRect(5, 5, 50, 30);
  cases.push_back({"radial green to black", {}, {{30, 20, "0 2 0"}, {30, 34, "0 0 0"}, {2, 2, "4 4 4"}}});
  cases.back().file.Page(60, 40).RadialBrush(30, 20, 0, 30, 20, 15, 0x008000, 0x000000)
      .FillRect(15, 5, 30, 30);
  const fs::path png = folder.Path() / "drawn.png";
  const std::vector<std::string> drawers = {"mutool draw -q -r 72 -o " + png.string() + " ",
                                            "gs -q -sDEVICE=png16m -r72 -o " + png.string() + " "};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path pdf = folder.Path() / "gradient.pdf";
    ASSERT_EQ(Convert(test.file, folder.Path(), pdf), 0);
    EXPECT_EQ(kel_test::RunCommand("qpdf --check " + pdf.string()).exitCode, 0);
    for (const std::string& drawer : drawers) {
      SCOPED_TRACE(drawer);
      ASSERT_EQ(kel_test::RunCommand(drawer + pdf.string()).exitCode, 0);
      for (const TPoint& point : test.points)
        EXPECT_EQ(QuarterRgb(png, int(point.x * kPixelsPerMm), int(point.y * kPixelsPerMm)),
                  point.rgb) << point.x << ", " << point.y;
    }
  }
}

TEST(CommandFileConversion, TextShowsInMutoolsTextLayer) {
  kel_test::TempFolder folder{"scribo-commands"};
  CDrawingCommandWriter file;
  file.Page(120, 60).Brush(0).Font("DejaVu Sans", 14).DrawText("Hello Scribo", 10, 20)
      .Font("DejaVu Serif", 10, 1).DrawText("Grüße aus Köln", 10, 40);
  const fs::path pdf = folder.Path() / "text.pdf";
  ASSERT_EQ(Convert(file, folder.Path(), pdf), 0);
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + pdf.string()).exitCode, 0);
  const std::string text = Output("mutool draw -q -F txt -o - " + pdf.string() + " 1 2>&1");
  EXPECT_NE(text.find("Hello Scribo\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Grüße aus Köln\n"), std::string::npos) << text;
  EXPECT_LT(text.find("Hello"), text.find("Grüße")) << text;
  const std::string fonts = Output("mutool info -F " + pdf.string() + " 2>&1");
  // The font command's names and style (1: bold) chose the faces.
  EXPECT_NE(fonts.find("+DejaVu Sans'"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+DejaVu Serif-Bold'"), std::string::npos) << fonts;
}

// A picture beside the command file, placed at 72 dpi: mutool draws its colours in its
// rectangle and nothing outside; a name climbing out of the media folder draws nothing.
TEST(CommandFileConversion, PicturesDrawInTheirRectangles) {
  kel_test::TempFolder folder{"scribo-commands"};
  // Left half red, right half blue, 40 x 20 pixels.
  ASSERT_EQ(kel_test::RunCommand("convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' "
                                 "+append " + (folder.Path() / "halves.png").string()).exitCode,
            0);
  const double mm = 25.4 / 72;  // one pixel of mutool's 72 dpi picture
  CDrawingCommandWriter file;
  file.Page(100 * mm, 60 * mm).Picture("halves.png", 10 * mm, 20 * mm, 80 * mm, 20 * mm)
      .Picture("../halves.png", 0, 0, 100 * mm, 60 * mm);
  const fs::path pdf = folder.Path() / "picture.pdf";
  ASSERT_EQ(Convert(file, folder.Path(), pdf), 0);
  const fs::path png = folder.Path() / "drawn.png";
  ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + png.string() + " " + pdf.string() +
                                 " 1").exitCode, 0);
  auto pixel = [&](int x, int y) { return QuarterRgb(png, x, y); };
  EXPECT_EQ(Output("identify -format '%wx%h' " + png.string()), "100x60");
  EXPECT_EQ(pixel(30, 30), "4 0 0");
  EXPECT_EQ(pixel(70, 30), "0 0 4");
  for (const auto& outside : {std::pair<int, int>{5, 30}, {95, 30}, {50, 10}, {50, 50}})
    EXPECT_EQ(pixel(outside.first, outside.second), "4 4 4") << outside.first << "," << outside.second;
}

// Web links and links to a page, as mutool shows the annotations.
TEST(CommandFileConversion, LinksBecomeLinkAnnotations) {
  kel_test::TempFolder folder{"scribo-commands"};
  CDrawingCommandWriter file;
  file.Page(100, 100).Hyperlink(10, 10, 40, 10, "https://example.org/a?b=1&c=(2)", "Example")
      .Link(10, 30, 40, 10, 0, 50, 1).Page(100, 100);
  const fs::path pdf = folder.Path() / "links.pdf";
  ASSERT_EQ(Convert(file, folder.Path(), pdf), 0);
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + pdf.string()).exitCode, 0);
  const std::string annots = Output("mutool show " + pdf.string() + " pages/1/Annots 2>&1");
  const std::string uri = Output("mutool show " + pdf.string() + " pages/1/Annots/1/A/URI 2>&1");
  EXPECT_EQ(uri, "(https://example.org/a?b=1&c=\\(2\\))\n") << annots;
  const std::string link = Output("mutool show " + pdf.string() + " pages/1/Annots/2 2>&1");
  EXPECT_NE(link.find("/Subtype /Link"), std::string::npos) << link;
  const std::string dest = Output("mutool show " + pdf.string() + " pages/1/Annots/2/Dest 2>&1");
  // The destination names page 2's object.
  const std::string page2 = Output("mutool show " + pdf.string() + " pages 2>&1");
  const size_t at = page2.find("page 2 = ");
  ASSERT_NE(at, std::string::npos) << page2;
  const std::string object = page2.substr(at + 9, page2.find(' ', at + 9) - at - 9);
  // Half way down the 100 mm page: 50 mm above its foot, in points.
  EXPECT_NE(dest.find("[ " + object + " 0 R /XYZ 0 141.73"), std::string::npos) << dest << page2;
}

// Text, choice and check-box fields from commands, read back by pikepdf.
TEST(CommandFileConversion, FormFieldsReadBackInPikepdf) {
  kel_test::TempFolder folder{"scribo-commands"};
  CDrawingCommandWriter::Field text;
  text.kind = 1, text.x = 10, text.y = 10, text.w = 60, text.h = 8, text.baseline = 6;
  text.name = "City", text.value = "Köln", text.maxLength = 20;
  text.flags = NSWebSuiteBinToPdf::DrawFieldRequired;
  CDrawingCommandWriter::Field choice = text;
  choice.kind = 2, choice.y = 30, choice.name = "Colour", choice.value = "Green";
  choice.maxLength = 0, choice.flags = 0, choice.options = {"Red", "Green"};
  CDrawingCommandWriter::Field box = text;
  box.kind = 3, box.y = 50, box.w = 8, box.name = "Agree", box.value = "";
  box.maxLength = 0, box.flags = NSWebSuiteBinToPdf::DrawFieldOn;
  CDrawingCommandWriter file;
  file.Page(100, 80).Brush(0).Font("DejaVu Sans", 10).FormField(text).FormField(choice)
      .FormField(box);
  const fs::path pdf = folder.Path() / "fields.pdf";
  ASSERT_EQ(Convert(file, folder.Path(), pdf), 0);
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + pdf.string()).exitCode, 0);
  const auto tree = kel_test::RunCommand(std::string("/usr/bin/python3 ") + KEL_SOURCE_DIR +
                                         "/scribo/document/tests/fields_dump.py " +
                                         pdf.string() + " tree 2>&1");
  ASSERT_EQ(tree.exitCode, 0) << tree.output;
  for (const char* line : {"City|bytes|/Tx|2|Köln|utf16|", "Colour|bytes|/Ch|131072|Green|bytes|[Red,Green]|",
                           "Agree|bytes|/Btn|0|/Yes|"})
    EXPECT_NE(tree.output.find(line), std::string::npos) << line << " in\n" << tree.output;
  EXPECT_NE(tree.output.find("|20|"), std::string::npos) << tree.output;  // MaxLen
}

// The field command's kind settings: a picture button placed and fitted as the command says
// (never scaled, at the top left, its picture from the media folder), a signature field with
// its picture, and a check box whose star is drawn in the font named for it.
TEST(CommandFileConversion, PictureButtonsSignatureFieldsAndCheckMarks) {
  using namespace NSWebSuiteBinToPdf;
  kel_test::TempFolder folder{"scribo-commands"};
  // Left half red, right half blue, 40 x 20 pixels (30 x 15 points).
  ASSERT_EQ(kel_test::RunCommand("convert -size 20x20 xc:'#ff0000' -size 20x20 xc:'#0000ff' "
                                 "+append " + (folder.Path() / "halves.png").string()).exitCode,
            0);
  const double mm = 25.4 / 72;
  CDrawingCommandWriter::Field button;
  button.kind = 4, button.name = "Photo", button.picture = "halves.png";
  button.x = 10 * mm, button.y = 10 * mm, button.w = 80 * mm, button.h = 40 * mm;
  button.flags = DrawFieldKindSettings;
  button.scaleMode = 3, button.positionX = 0, button.positionY = 0;
  CDrawingCommandWriter::Field signature;
  signature.kind = 5, signature.name = "Approval", signature.picture = "halves.png";
  signature.x = 100 * mm, signature.y = 10 * mm, signature.w = 80 * mm, signature.h = 40 * mm;
  signature.flags = DrawFieldKindSettings | DrawFieldSigningTime;
  signature.signer = "Ann", signature.reason = "checked";
  CDrawingCommandWriter::Field box;
  box.kind = 3, box.name = "Star", box.x = 10 * mm, box.y = 70 * mm, box.w = 20 * mm;
  box.h = 20 * mm, box.baseline = 15 * mm;
  box.flags = DrawFieldKindSettings | DrawFieldOn;
  box.onSymbol = 0x2605, box.offSymbol = 0, box.onFont = "DejaVu Sans";
  CDrawingCommandWriter file;
  file.Page(200 * mm, 120 * mm).Brush(0).Font("Liberation Serif", 12).FormField(button)
      .FormField(signature).FormField(box);
  const fs::path pdf = folder.Path() / "fields.pdf";
  ASSERT_EQ(Convert(file, folder.Path(), pdf), 0);
  EXPECT_EQ(kel_test::RunCommand("qpdf --check " + pdf.string()).exitCode, 0);
  const auto read = kel_test::RunCommand(
      "/usr/bin/python3 -c \"import pikepdf,sys\n"
      "pdf = pikepdf.open(sys.argv[1])\n"
      "for f in pdf.Root.AcroForm.Fields:\n"
      "    mk = f.get('/MK', {})\n"
      "    fit = mk.get('/IF')\n"
      "    fit = '%s %s %s %g,%g' % (fit.SW, fit.S, bool(fit.FB), fit.A[0], fit.A[1]) if fit else '-'\n"
      "    frm = 'FRM' if '/FRM' in f.AP.N.get('/Resources', {}).get('/XObject', {}) else '-'\n"
      "    print(f.T, f.FT, fit, frm, f.get('/V', '-'), f.get('/AS', '-'), mk.get('/CA', '-'))\n"
      "\" " + pdf.string() + " 2>&1");
  ASSERT_EQ(read.exitCode, 0) << read.output;
  EXPECT_EQ(read.output,
            "Photo_af_image /Btn /N /A True 0,1 FRM - - -\n"
            "Approval /Sig - FRM - - -\n"
            "Star /Btn - - /Yes /Yes H\n");

  // The button's picture at its natural size in the top left corner, nothing below it; the
  // star drawn in its box.
  const fs::path png = folder.Path() / "drawn.png";
  ASSERT_EQ(kel_test::RunCommand("mutool draw -q -r 72 -o " + png.string() + " " + pdf.string() +
                                 " 1").exitCode, 0);
  auto pixel = [&](int x, int y) { return QuarterRgb(png, x, y); };
  EXPECT_EQ(pixel(15, 17), "4 0 0");
  EXPECT_EQ(pixel(35, 17), "0 0 4");
  EXPECT_EQ(pixel(25, 35), "4 4 4");
  const auto star = Output("convert " + png.string() + " -colorspace Gray -crop 20x20+10+70 "
                           "+repage -format '%[fx:mean]' info:");
  EXPECT_LT(std::stod(star.empty() ? "1" : star), 0.99) << star;
}

TEST(CommandFileConversion, Base64InputAndItsFailures) {
  kel_test::TempFolder folder{"scribo-commands"};
  CDrawingCommandWriter file;
  file.Page(30, 30).Brush(0x00FF00).FillRect(5, 5, 10, 10);
  const fs::path text = folder.Path() / "commands.txt", pdf = folder.Path() / "out.pdf";
  WriteBytes(folder.Path() / "commands.bin", file.Data());
  ASSERT_EQ(kel_test::RunCommand("base64 " + (folder.Path() / "commands.bin").string() + " > " +
                                 text.string()).exitCode, 0);
  CConvertFromBinParams params;
  CPdfRenderer renderer(nullptr);
  ASSERT_EQ(renderer.OnlineWordToPdf(Wide(text), Wide(pdf), &params), 0);
  // The media folder was empty: it is now the input's folder.
  EXPECT_EQ(params.m_sMediaDirectory, Wide(folder.Path()));
  const auto info = kel_test::RunCommand("mutool info " + pdf.string() + " 2>&1");
  EXPECT_NE(info.output.find("Pages: 1"), std::string::npos) << info.output;

  // Converting again into the same renderer appends its pages; no output path saves nothing.
  const fs::path binary = folder.Path() / "commands.bin";
  EXPECT_EQ(renderer.OnlineWordToPdfFromBinary(Wide(binary), L""), 0);
  const fs::path both = folder.Path() / "both.pdf";
  EXPECT_EQ(renderer.SaveToFile(Wide(both)), 0);
  EXPECT_NE(kel_test::RunCommand("mutool info " + both.string()).output.find("Pages: 2"),
            std::string::npos);

  // Text that is not Base64, and a file that is not there: 1, and no output file.
  WriteBytes(folder.Path() / "bad.txt", "not base64 at all!");
  const fs::path none = folder.Path() / "none.pdf";
  CPdfRenderer other(nullptr);
  EXPECT_EQ(other.OnlineWordToPdf(Wide(folder.Path() / "bad.txt"), Wide(none)), 1);
  EXPECT_EQ(other.OnlineWordToPdfFromBinary(Wide(folder.Path() / "missing.bin"), Wide(none)), 1);
  EXPECT_FALSE(fs::exists(none));
}

// One character as UTF-8.
std::string Utf8Of(uint32_t c) {
  std::string out;
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

// A small text field on the page's top left.
CDrawingCommandWriter::Field TextField(const std::string& name, const std::string& value) {
  CDrawingCommandWriter::Field field;
  field.x = 5;
  field.y = 5;
  field.w = 40;
  field.h = 8;
  field.baseline = 6;
  field.name = name;
  field.value = value;
  return field;
}

// A command file is outside input: many tiny paths, pages, text runs, links and fields, one
// path of many steps, one long text, many distinct characters of a font, long field values
// and many choices. Each shape's file of size n.
using CommandShape = std::pair<std::string, std::function<std::string(size_t)>>;
std::vector<CommandShape> CommandShapes() {
  using Draw = std::function<void(CDrawingCommandWriter&, size_t)>;
  const std::pair<const char*, Draw> shapes[] = {
      {"tiny paths", [](CDrawingCommandWriter& f, size_t n) {
         for (size_t i = 0; i < n; ++i) f.Brush(0x0000FF).FillRect(i % 50, 5, 2, 2);
       }},
      {"pages", [](CDrawingCommandWriter& f, size_t n) {
         for (size_t i = 0; i < n; ++i) f.Page(30, 30).FillRect(5, 5, 2, 2);
       }},
      {"path of many steps", [](CDrawingCommandWriter& f, size_t n) {
         f.Start().MoveTo(0, 0);
         for (size_t i = 0; i < n; ++i) f.LineTo(i % 57, i % 39);
         f.Draw(c_nWindingFillMode).End();
       }},
      {"text runs", [](CDrawingCommandWriter& f, size_t n) {
         f.Font("Liberation Sans", 10);
         for (size_t i = 0; i < n; ++i) f.DrawText("a", i % 50, 20);
       }},
      {"long text", [](CDrawingCommandWriter& f, size_t n) {
         f.Font("Liberation Sans", 10).DrawText(std::string(n, 'a'), 1, 20);
       }},
      {"links", [](CDrawingCommandWriter& f, size_t n) {
         for (size_t i = 0; i < n; ++i)
           f.Hyperlink(i % 50, 5, 2, 2, "https://e.example/" + std::to_string(i));
       }},
      {"glyphs, each of its own character", [](CDrawingCommandWriter& f, size_t n) {
         std::vector<uint32_t> glyphs;
         std::string text;
         for (size_t i = 0; i < n; ++i) {
           glyphs.push_back(static_cast<uint32_t>(1 + i % 5800));
           text += Utf8Of(static_cast<uint32_t>(0x4E00 + i % 0x5000));
         }
         f.Font("DejaVu Sans", 10).GlyphText(glyphs, text, 1, 20);
       }},
      {"text of many distinct characters", [](CDrawingCommandWriter& f, size_t n) {
         std::string text;
         for (size_t i = 0; i < n; ++i) text += Utf8Of(static_cast<uint32_t>(0x21 + i % 0x2000));
         f.Font("DejaVu Sans", 10).DrawText(text, 1, 20);
       }},
      {"fields", [](CDrawingCommandWriter& f, size_t n) {
         for (size_t i = 0; i < n; ++i) f.FormField(TextField("f" + std::to_string(i), "v"));
       }},
      {"fields of one name", [](CDrawingCommandWriter& f, size_t n) {
         for (size_t i = 0; i < n; ++i) f.FormField(TextField("same", "v"));
       }},
      {"radio buttons of one group", [](CDrawingCommandWriter& f, size_t n) {
         for (size_t i = 0; i < n; ++i) {
           CDrawingCommandWriter::Field radio = TextField("r" + std::to_string(i), "");
           radio.kind = 3;
           radio.group = "group";
           f.FormField(radio);
         }
       }},
      {"long field value", [](CDrawingCommandWriter& f, size_t n) {
         f.FormField(TextField("long", kel_test::Repeated(std::string("ab "), n)));
       }},
      {"long multiline field value", [](CDrawingCommandWriter& f, size_t n) {
         CDrawingCommandWriter::Field field = TextField("lines", kel_test::Repeated(std::string("ab "), n));
         field.flags = NSWebSuiteBinToPdf::DrawFieldMultiline;
         field.h = 30;
         f.FormField(field);
       }},
      {"combo box of many choices", [](CDrawingCommandWriter& f, size_t n) {
         CDrawingCommandWriter::Field combo = TextField("combo", "c0");
         combo.kind = 2;
         for (size_t i = 0; i < n; ++i) combo.options.push_back("c" + std::to_string(i));
         f.FormField(combo);
       }},
  };
  std::vector<CommandShape> made;
  for (const auto& shape : shapes) {
    made.emplace_back(shape.first, [draw = shape.second](size_t n) {
      CDrawingCommandWriter file;
      file.Page(60, 40);
      draw(file, n);
      return file.Data();
    });
  }
  return made;
}

// A row per shape, `measured` making the run of a file of size n.
void ExpectCommandFilesCostLinear(
    const std::function<kel_test::CostRun(const std::string& data)>& measured, size_t n) {
  const std::vector<CommandShape> shapes = CommandShapes();
  std::vector<std::pair<size_t, std::string>> files(shapes.size());  // made once per size
  std::vector<kel_test::CostRow> rows;
  for (size_t i = 0; i < shapes.size(); ++i) {
    rows.push_back({shapes[i].first.c_str(), [&, i](size_t size) {
                      if (files[i].first != size) files[i] = {size, shapes[i].second(size)};
                      return measured(files[i].second);
                    }, n, 1 << 21, true});
  }
  kel_test::ExpectLinearGrowth(rows);
}

TEST(CommandFileConversion, PlayingCostsLinearTimeAndMemory) {
  ExpectCommandFilesCostLinear([](const std::string& data) {
    return [data] {
      CNullRenderer renderer;
      IMetafileToRenderter player(&renderer);
      NSWebSuiteBinToPdf::ConvertBufferToRenderer(reinterpret_cast<const uint8_t*>(data.data()),
                                                  data.size(), &player);
    };
  }, 1 << 16);
}

TEST(CommandFileConversion, ConvertingCostsLinearTimeAndMemory) {
  kel_test::TempFolder folder{"scribo-commands"};
  const fs::path input = folder.Path() / "commands.bin", pdf = folder.Path() / "out.pdf";
  ExpectCommandFilesCostLinear([&](const std::string& data) {
    WriteBytes(input, data);
    return [&] {
      CPdfRenderer renderer(nullptr);
      EXPECT_EQ(renderer.OnlineWordToPdfFromBinary(Wide(input), Wide(pdf)), 0);
    };
  }, 1 << 8);
}

}  // namespace

// Drawing-command files converted to PDF draw, in mutool, as the picture cairo paints from
// the same commands (ImageMagick compare). The cairo painter here stands in for pictor's
// raster renderer: it plays the file through pictor's player as well.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include "DrawingCommandWriter.h"
#include "RecordingRenderer.h"
#include "pictor/MetafileToRenderer.h"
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
  }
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

}  // namespace

// Drawing-command files converted to PDF draw, in mutool, as the picture cairo paints from
// the same commands (ImageMagick compare). The cairo painter here stands in for pictor's
// raster renderer: it plays the file through pictor's player as well.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include "DrawingCommandWriter.h"
#include "RecordingRenderer.h"
#include "pictor/BgraFrame.h"
#include "pictor/Fonts.h"
#include "pictor/PictorRenderer.h"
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

// The commands of a one-page file played onto pictor's raster renderer at 72 dpi, as a PNG.
bool RasterPng(const std::string& data, const fs::path& png) {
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
  NSPictor::IPictorRenderer* renderer = NSPictor::Create();
  renderer->put_Width(width);
  renderer->put_Height(height);
  bool played = renderer->CreateFromBgraFrame(&frame);
  if (played) {
    renderer->Clear(0xFFFFFF, 255);
    IMetafileToRenderter player(renderer);
    played = NSWebSuiteBinToPdf::ConvertBufferToRenderer(
        reinterpret_cast<const uint8_t*>(data.data()), data.size(), &player);
    renderer->Finish();
  }
  renderer->Release();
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
    // pictor's raster renderer draws the same commands as mutool draws the PDF, judged as
    // the project's pixel judge does: both shrunk four times, under 2.5 % differing by more
    // than 10 % (the renderers' default line caps differ: round here, flat there).
    // mutool rounds the page's pixel size up: both are cut to ours first.
    const std::string ours = kel_test::RunCommand(
        "identify -format '%wx%h' " + (folder.Path() / "raster.png").string()).output;
    const std::string shrink = " -crop " + ours + "+0+0 +repage -filter box -resize 25% ";
    for (const char* name : {"raster", "drawn"})
      ASSERT_EQ(kel_test::RunCommand("convert " + (folder.Path() / (std::string(name) + ".png")).string() +
                                     shrink + (folder.Path() / (std::string(name) + "4.png")).string())
                    .exitCode, 0);
    const auto raster = kel_test::RunCommand(
        "compare -metric AE -fuzz 10% " + (folder.Path() / "raster4.png").string() + " " +
        (folder.Path() / "drawn4.png").string() + " null: 2>&1");
    ASSERT_NE(raster.exitCode, 2) << raster.output;
    const std::string size = kel_test::RunCommand(
        "identify -format '%[fx:w*h]' " + (folder.Path() / "drawn4.png").string()).output;
    EXPECT_LT(std::stod(raster.output) * 100 / std::stod(size), 2.5) << raster.output;
  }
}

// Converts the commands with the installed fonts into `pdf`; the pictures they name are
// looked up beside the command file.
int Convert(const CDrawingCommandWriter& file, const fs::path& folder, const fs::path& pdf) {
  const fs::path input = folder / "commands.bin";
  WriteBytes(input, file.Data());
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  int answer = 1;
  {
    CPdfRenderer renderer(fonts);
    answer = renderer.OnlineWordToPdfFromBinary(Wide(input), Wide(pdf));
  }
  fonts->Release();
  return answer;
}

std::string Output(const std::string& command) { return kel_test::RunCommand(command).output; }

// Red, green and blue of a pixel of a picture, each rounded to a quarter (mutool's colour
// conversion gives 254 for 255).
std::string QuarterRgb(const fs::path& png, int x, int y) {
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  return Output("convert " + png.string() + " -format '%[fx:round(4*" + at + ".r)] %[fx:round(4*" +
                at + ".g)] %[fx:round(4*" + at + ".b)]' info:");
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

}  // namespace

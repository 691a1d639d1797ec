// The Qt printing renderer on a picture: fill rules, brushes it leaves unfilled, pens, the
// page's scale and turn, clips, text as outlines, textures and pictures, judged by pixels.
#include <panebridge/QKelPrinterContext.h>
#include <panebridge/QRenderer.h>

#include <pictor/Fonts.h>
#include <pictor/GrObjectPtr.h>
#include <pictor/MetaFile.h>
#include <pictor/Image.h>

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>

#include "MetafileWriter.h"
#include "RecordingPaintDevice.h"
#include "RenamedFont.h"

#include <tessel/File.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using NSQRenderer::CQRenderer;

constexpr long kRed = 0x0000FF, kBlue = 0xFF0000, kBlack = 0;

// A white picture of `width` x `height` pixels, the page `width / scale` millimetres wide.
struct Page {
  QImage image;
  QKelPrinterContext context;
  CQRenderer* renderer;

  Page(int width, int height, double scale = 1)
      : image(width, height, QImage::Format_ARGB32),
        context((image.fill(Qt::white), static_cast<QPaintDevice*>(&image))),
        renderer(new CQRenderer(&context)) {
    EXPECT_TRUE(context.BeginPaint());
    renderer->put_Width(width / scale);
    renderer->put_Height(height / scale);
  }
  ~Page() {
    renderer->Release();
    context.EndPaint();
  }
  // The picture as it stands (the raster engine draws straight into it).
  QColor At(int x, int y) const { return image.pixelColor(x, y); }
  void Square(double left, double top, double right, double bottom) {
    renderer->PathCommandMoveTo(left, top);
    renderer->PathCommandLineTo(right, top);
    renderer->PathCommandLineTo(right, bottom);
    renderer->PathCommandLineTo(left, bottom);
    renderer->PathCommandClose();
  }
  void Fill(long color) {
    renderer->put_BrushType(c_BrushTypeSolid);
    renderer->put_BrushColor1(color);
  }
};

QColor Red() { return QColor(255, 0, 0); }
QColor Blue() { return QColor(0, 0, 255); }
QColor White() { return QColor(255, 255, 255); }

TEST(QRenderer, FillRulesAndStrokesFollowThePathFlags) {
  // A square inside a square, both clockwise: the winding rule fills the inner one, the
  // odd-even rule leaves it empty.
  struct Case {
    long flags;
    QColor inner, ring, edge;
  } cases[] = {
      {0x301, Red(), Red(), Blue()},    // winding wins over odd-even, then the stroke
      {0x201, White(), Red(), Blue()},  // odd-even, then the stroke
      {0x100, Red(), Red(), Red()},     // winding, no stroke
      {0x001, White(), White(), Blue()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Page page(100, 100);
    page.Fill(kRed);
    page.renderer->put_PenColor(kBlue);
    page.renderer->put_PenSize(2);
    page.Square(10, 10, 90, 90);
    page.Square(30, 30, 70, 70);
    EXPECT_EQ(page.renderer->DrawPath(c.flags), 0);
    EXPECT_EQ(page.At(50, 50), c.inner);
    EXPECT_EQ(page.At(20, 50), c.ring);
    EXPECT_EQ(page.At(10, 50), c.edge);
    EXPECT_EQ(page.At(95, 50), White());
  }
}

TEST(QRenderer, GradientAndHatchBrushesFillNothingButTheStrokeIsDrawn) {
  for (long type : {c_BrushTypePathGradient1, c_BrushTypePathGradient2, c_BrushTypeHatch1,
                    2006L, 2007L}) {
    SCOPED_TRACE(type);
    Page page(100, 100);
    page.renderer->put_BrushType(type);
    page.renderer->put_BrushColor1(kRed);
    page.renderer->put_PenColor(kBlue);
    page.renderer->put_PenSize(2);
    page.Square(10, 10, 90, 90);
    page.renderer->DrawPath(c_nStroke | c_nWindingFillMode);
    EXPECT_EQ(page.At(50, 50), White());
    EXPECT_EQ(page.At(10, 50), Blue());
  }
}

TEST(QRenderer, AnEmptyPathDrawsNothingAndAnswersOne) {
  Page page(10, 10);
  EXPECT_EQ(page.renderer->DrawPath(c_nWindingFillMode), 1);
}

// Rows of the picture that the horizontal line at y darkens.
int DarkRows(const Page& page, int x) {
  int rows = 0;
  for (int y = 0; y < page.image.height(); ++y) rows += page.At(x, y).lightness() < 200;
  return rows;
}

TEST(QRenderer, APenOfSizeZeroIsOneDevicePixelWide) {
  // Each line's centre lies where its width covers whole rows of pixels.
  struct Case {
    double size, y;
    int rows;
  } cases[] = {{0, 50.125, 1}, {1, 50, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Page page(400, 400, 4);  // 4 pixels a millimetre
    page.renderer->put_PenColor(kBlack);
    page.renderer->put_PenSize(c.size);
    page.renderer->PathCommandMoveTo(10, c.y);
    page.renderer->PathCommandLineTo(90, c.y);
    page.renderer->DrawPath(c_nStroke);
    EXPECT_EQ(DarkRows(page, 200), c.rows);
  }
}

TEST(QRenderer, PageWidthAndHeightScaleMillimetresToTheDevice) {
  RecordingPaintDevice device(2480, 3508);
  QKelPrinterContext context(static_cast<QPaintDevice*>(&device));
  CQRenderer renderer(&context);
  renderer.put_Width(210);
  renderer.put_Height(297);
  EXPECT_DOUBLE_EQ(renderer.GetCoordTransform().m11(), 2480 / 210.0);
  EXPECT_DOUBLE_EQ(renderer.GetCoordTransform().m22(), 3508 / 297.0);
  // A page placed by PrepareBitBlt takes its place's size instead of the device's.
  renderer.PrepareBitBlt(0, 0, 1000, 500, 0, 0, 1000, 500, 0);
  renderer.put_Width(100);
  EXPECT_DOUBLE_EQ(renderer.GetCoordTransform().m11(), 10);
  // A width of 0 keeps the scale it had.
  renderer.put_Width(0);
  EXPECT_DOUBLE_EQ(renderer.GetCoordTransform().m11(), 10);
}

TEST(QRenderer, AQuarterTurnEitherWayPlacesThePageAlike) {
  RecordingPaintDevice device(1000, 1000);
  QKelPrinterContext context(static_cast<QPaintDevice*>(&device));
  ASSERT_TRUE(context.BeginPaint());
  CQRenderer renderer(&context);
  auto placed = [&](double angle) {
    renderer.PrepareBitBlt(0, 0, 200, 100, 300, 400, 200, 100, angle);
    return context.GetPainter()->worldTransform();
  };
  const QTransform half = placed(M_PI / 2), threeHalves = placed(3 * M_PI / 2);
  EXPECT_EQ(half, threeHalves);
  // Page (0, 0) moves to (300, 400), then turns about the place's centre (400, 450).
  EXPECT_EQ(half.map(QPointF(0, 0)), QPointF(450, 350));
  EXPECT_EQ(placed(0).map(QPointF(0, 0)), QPointF(300, 400));
  context.EndPaint();
}

TEST(QRenderer, ClipsFollowTheClipModeAndIntersect) {
  Page page(100, 100);
  auto fillAll = [&](long color) {
    page.renderer->PathCommandStart();
    page.Fill(color);
    page.Square(0, 0, 100, 100);
    page.renderer->DrawPath(c_nWindingFillMode);
    page.renderer->PathCommandStart();
  };
  page.renderer->put_ClipMode(c_nClipRegionTypeEvenOdd);
  page.renderer->BeginCommand(c_nClipType);
  page.Square(10, 10, 90, 90);
  page.Square(30, 30, 70, 70);
  EXPECT_EQ(page.renderer->EndCommand(c_nClipType), 1);
  fillAll(kRed);
  EXPECT_EQ(page.At(50, 50), White());  // the odd-even hole
  EXPECT_EQ(page.At(20, 50), Red());
  EXPECT_EQ(page.At(5, 50), White());

  // A second clip intersects with the first: the ring's left half only.
  page.renderer->PathCommandStart();
  page.renderer->put_ClipMode(0);
  page.renderer->BeginCommand(c_nClipType);
  page.Square(0, 0, 50, 100);
  page.renderer->EndCommand(c_nClipType);
  fillAll(kBlue);
  EXPECT_EQ(page.At(20, 50), Blue());
  EXPECT_EQ(page.At(80, 50), Red());
  EXPECT_EQ(page.At(40, 50), White());

  page.renderer->EndCommand(c_nResetClipType);
  fillAll(kBlue);
  EXPECT_EQ(page.At(80, 50), Blue());
  EXPECT_EQ(page.At(50, 50), Blue());
  EXPECT_EQ(page.At(5, 5), Blue());
}

// A font manager that counts the fonts it is asked to load.
class CountingFontManager : public NSFonts::IFontManager {
 public:
  explicit CountingFontManager(NSFonts::IFontManager* real) : m_real(real) {}
  ~CountingFontManager() override { m_real->Release(); }
  int loads = 0;

  bool LoadFontFromFile(const std::wstring& path, int face, double size, double dx,
                        double dy) override {
    ++loads;
    return m_real->LoadFontFromFile(path, face, size, dx, dy);
  }
  bool LoadFontByName(const std::wstring& name, double size, int style, double dx,
                      double dy) override {
    ++loads;
    return m_real->LoadFontByName(name, size, style, dx, dy);
  }
  std::wstring GetFontType() const override { return m_real->GetFontType(); }
  unsigned int GetGIDByUnicode(unsigned int code) override {
    return m_real->GetGIDByUnicode(code);
  }
  int GetGlyphAdvance(unsigned int gid) override { return m_real->GetGlyphAdvance(gid); }
  int GetUnitsPerEm() const override { return m_real->GetUnitsPerEm(); }
  bool GetFontInfoByParams(const NSFonts::CFontSelectFormat& f, NSFonts::CFontInfo* i) override {
    return m_real->GetFontInfoByParams(f, i);
  }
  void SetOwnerCache(NSFonts::IFontsCache* cache) override { m_real->SetOwnerCache(cache); }
  unsigned int GetNameIndex(const std::wstring& name) override {
    return m_real->GetNameIndex(name);
  }
  void SetCharSpacing(double spacing) override { m_real->SetCharSpacing(spacing); }
  double GetCharSpacing() const override { return m_real->GetCharSpacing(); }
  void SetTextMatrix(double a, double b, double c, double d, double e, double f) override {
    m_real->SetTextMatrix(a, b, c, d, e, f);
  }
  void GetTextMatrix(double matrix[6]) const override { m_real->GetTextMatrix(matrix); }
  bool GetGlyphOutline(unsigned int gid, std::vector<NSFonts::CGlyphOutlineStep>* s) override {
    return m_real->GetGlyphOutline(gid, s);
  }
  double GetGlyphAdvancePoints(unsigned int gid) override {
    return m_real->GetGlyphAdvancePoints(gid);
  }
  void SetUseDefaultFont(bool use) override { m_real->SetUseDefaultFont(use); }
  bool GetUseDefaultFont() const override { return m_real->GetUseDefaultFont(); }
  NSFonts::IApplicationFonts* GetApplicationFonts() override {
    return m_real->GetApplicationFonts();
  }

 private:
  NSFonts::IFontManager* m_real;
};

// Dark pixels in the rectangle.
int DarkPixels(const Page& page, const QRect& area) {
  int dark = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      dark += page.image.pixelColor(x, y).lightness() < 128;
  return dark;
}

// A counting manager over a font manager of the installed fonts.
CountingFontManager* NewCountingFontManager() {
  NSFonts::IApplicationFonts* fonts = NSFonts::NSApplicationFontsWorker::Create();
  auto* manager = new CountingFontManager(fonts->GenerateFontManager());
  fonts->Release();
  return manager;
}

TEST(QRenderer, TextIsFilledAsOutlinesAndTheFontIsLoadedOncePerFace) {
  auto* manager = NewCountingFontManager();
  Page page(200, 100);
  page.renderer->SetFontsManager(manager);
  page.Fill(kBlack);
  page.renderer->put_FontName(L"DejaVu Sans");
  page.renderer->put_FontSize(72);  // an "H" about 18 mm high
  EXPECT_EQ(page.renderer->CommandDrawText(L"H", 10, 50, 0, 0), 0);
  EXPECT_EQ(page.renderer->CommandDrawText(L"H", 60, 50, 0, 0), 0);
  EXPECT_EQ(manager->loads, 1);
  const int first = DarkPixels(page, QRect(10, 25, 30, 26));
  const int second = DarkPixels(page, QRect(60, 25, 30, 26));
  EXPECT_GT(first, 100);
  EXPECT_EQ(first, second);
  EXPECT_EQ(DarkPixels(page, QRect(0, 60, 200, 40)), 0);  // nothing below the baseline

  page.renderer->put_FontSize(36);
  page.renderer->CommandDrawText(L"H", 110, 50, 0, 0);
  EXPECT_EQ(manager->loads, 2);

  // With text as path off, text draws nothing.
  page.renderer->SetUseTextAsPath(false);
  EXPECT_EQ(page.renderer->CommandDrawText(L"H", 150, 50, 0, 0), 0);
  EXPECT_EQ(DarkPixels(page, QRect(150, 25, 40, 26)), 0);
  manager->Release();
}

TEST(QRenderer, TextWithoutAFontManagerUsesTheInstalledFonts) {
  Page page(100, 100);
  page.Fill(kBlack);
  page.renderer->put_FontSize(72);
  page.renderer->CommandDrawTextEx(L"H", nullptr, 0, 10, 50, 0, 0);
  EXPECT_GT(DarkPixels(page, QRect(10, 25, 30, 26)), 50);
}

// A 20 x 20 picture in quarters: red, green / blue, black.
std::string FourColours(const std::string& folder) {
  QImage picture(20, 20, QImage::Format_ARGB32);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      picture.setPixelColor(x, y, y < 10 ? (x < 10 ? Qt::red : Qt::green)
                                         : (x < 10 ? Qt::blue : Qt::black));
  const std::string path = folder + "/four.png";
  EXPECT_TRUE(picture.save(QString::fromStdString(path)));
  return path;
}

TEST(QRenderer, TexturesCoverThePathOrTheBrushRectangle) {
  kel_test::TempFolder folder;
  const std::string path = FourColours(folder.Path().string());
  struct Case {
    bool rect;
    QColor at50;
  } cases[] = {{false, Qt::black}, {true, Qt::red}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    Page page(100, 100);
    page.renderer->put_BrushType(c_BrushTypeTexture);
    page.renderer->put_BrushTexturePath(std::wstring(path.begin(), path.end()));
    // The rectangle (20, 20, 80, 80) stretches the picture so that its first cell covers the
    // whole path.
    if (c.rect) page.renderer->BrushRect(1, 20, 20, 80, 80);
    page.Square(20, 20, 60, 60);
    page.renderer->DrawPath(c_nWindingFillMode);
    EXPECT_EQ(page.At(25, 25), QColor(Qt::red));
    EXPECT_EQ(page.At(55, 55), c.at50);
    EXPECT_EQ(page.At(70, 70), White());
  }
}

TEST(QRenderer, TiledTexturesKeepThePicturesSizeAtNinetySixDpi) {
  kel_test::TempFolder folder;
  const std::string path = FourColours(folder.Path().string());
  // A millimetre a pixel; the picture's 100 dpi make a texel 100 / 96 mm.
  Page page(100, 100);
  ASSERT_EQ(page.image.logicalDpiX(), 100);
  page.renderer->put_BrushType(c_BrushTypeTexture);
  page.renderer->put_BrushTexturePath(std::wstring(path.begin(), path.end()));
  page.renderer->put_BrushTextureMode(1);
  page.Square(20, 20, 60, 60);
  page.renderer->DrawPath(c_nWindingFillMode);
  // Tiles of 20.8 mm from the page's origin: red, green, then red again along a row.
  EXPECT_EQ(page.At(25, 25), QColor(Qt::red));
  EXPECT_EQ(page.At(35, 25), QColor(Qt::green));
  EXPECT_EQ(page.At(45, 25), QColor(Qt::red));
  EXPECT_EQ(page.At(25, 35), QColor(Qt::blue));
  EXPECT_EQ(page.At(70, 70), White());
}

// Tiles land between device pixels at most scales; where they meet the fill must not show
// the paper through a lighter seam.
TEST(QRenderer, TiledTexturesMeetWithoutSeamsAtAnyScale) {
  kel_test::TempFolder folder;
  QImage grey(20, 20, QImage::Format_ARGB32);
  grey.fill(QColor(128, 128, 128));
  const std::string path = folder.Path().string() + "/grey.png";
  ASSERT_TRUE(grey.save(QString::fromStdString(path)));
  // Tiles at the picture's own size (mode 1, 20.8 device pixels at 100 dpi) on pages of
  // several scales, and cells stretched to a brush rectangle 13.7 units wide (mode 0).
  const struct {
    int mode;
    double scale;
  } cases[] = {{1, 1.0}, {1, 1.062}, {1, 1.443}, {1, 2.0}, {0, 1.0}, {0, 1.443}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " scale " << c.scale);
    const double scale = c.scale;
    Page page(300, 300, scale);
    page.renderer->put_BrushType(c_BrushTypeTexture);
    page.renderer->put_BrushTexturePath(std::wstring(path.begin(), path.end()));
    page.renderer->put_BrushTextureMode(c.mode);
    if (c.mode == 0) page.renderer->BrushRect(1, 3, 3, 13.7, 13.7);
    page.Square(10 / scale, 10 / scale, 290 / scale, 290 / scale);
    page.renderer->DrawPath(c_nWindingFillMode);
    int wrong = 0;
    for (int y = 12; y < 288; ++y)
      for (int x = 12; x < 288; ++x) wrong += std::abs(qGray(page.image.pixel(x, y)) - 128) > 4;
    EXPECT_EQ(wrong, 0);
  }
}

TEST(QRenderer, PicturesAreDrawnCopiedAndUnreadableOnesRefused) {
  // Bottom row first (a negative stride): two blue rows below two red ones.
  uint8_t pixels[4 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  auto* picture = new Aggplus::CImage();
  picture->Create(pixels, 1, 4, -4, true);
  Page page(100, 100);
  EXPECT_EQ(page.renderer->DrawImage(picture, 0, 0, 100, 100), 0);
  picture->Release();
  EXPECT_EQ(page.At(50, 25), Red());
  EXPECT_EQ(page.At(50, 75), Blue());
  EXPECT_EQ(page.renderer->DrawImage(nullptr, 0, 0, 10, 10), 1);

  kel_test::TempFolder folder;
  const std::string path = FourColours(folder.Path().string());
  EXPECT_EQ(page.renderer->DrawImageFromFile(std::wstring(path.begin(), path.end()), 0, 0, 100,
                                             100, 128),
            0);
  const QColor half = page.At(25, 25);  // red at half opacity over red
  EXPECT_EQ(half, Red());
  const QColor mixed = page.At(75, 25);  // green at half opacity over red
  EXPECT_NEAR(mixed.red(), 127, 2);
  EXPECT_NEAR(mixed.green(), 128, 2);

  const std::string damaged = folder.Path().string() + "/damaged.png";
  std::ofstream(damaged) << "\x89PNG\r\n\x1a\n broken";
  EXPECT_EQ(page.renderer->DrawImageFromFile(std::wstring(damaged.begin(), damaged.end()), 0, 0,
                                             10, 10, 255),
            1);
  EXPECT_EQ(page.renderer->DrawImageFromFile(L"/no/such/picture.png", 0, 0, 10, 10, 255), 1);
}

// Files of the temporary folder whose names start with the prefix.
std::vector<std::string> TemporaryFiles(const std::string& prefix) {
  std::vector<std::string> found;
  std::error_code error;
  const std::string folder = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(
      NSFile::CFileBinary::GetTempPath());
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      found.push_back(entry.path().string());
  return found;
}

// WMF and EMF pictures fill textures and draw as pictures through pictor's metafile player
// (a red left half and a blue right half), leaving no raster file behind.
TEST(QRenderer, MetafileTexturesAndPicturesAreDrawnThroughThePlayer) {
  kel_test::TempFolder folder;
  kel_test::EmfWriter emf;
  emf.Pen(1, 0, 0, 5).Select(1).Brush(2, 0x0000FF).Select(2).Rectangle(0, 0, 50, 100);
  emf.Brush(3, 0xFF0000).Select(3).Rectangle(50, 0, 100, 100);
  kel_test::WmfWriter wmf;
  wmf.Record(0x020B, {0, 0}).Record(0x020C, {100, 100});
  wmf.Pen(0, 0, 5).Select(0).Brush(0x0000FF).Select(1).Rectangle(0, 0, 50, 100);
  wmf.Brush(0xFF0000).Select(2).Rectangle(50, 0, 100, 100);
  const std::string emfPath = folder.Path().string() + "/halves.emf";
  const std::string wmfPath = folder.Path().string() + "/halves.wmf";
  std::ofstream(emfPath, std::ios::binary) << emf.File(100, 100);
  std::ofstream(wmfPath, std::ios::binary) << wmf.File(0, 0, 100, 100, 3);
  const std::vector<std::string> before = TemporaryFiles("KelMetafile_");
  for (const std::string& path : {emfPath, wmfPath}) {
    SCOPED_TRACE(path);
    const std::wstring wide(path.begin(), path.end());
    Page textured(100, 100);
    textured.renderer->put_BrushType(c_BrushTypeTexture);
    textured.renderer->put_BrushTexturePath(wide);
    textured.Square(20, 20, 60, 60);
    EXPECT_EQ(textured.renderer->DrawPath(c_nWindingFillMode), 0);
    EXPECT_EQ(textured.At(25, 40), Red());
    EXPECT_EQ(textured.At(55, 40), Blue());
    EXPECT_EQ(textured.At(70, 70), White());

    Page pictured(100, 100);
    EXPECT_EQ(pictured.renderer->DrawImageFromFile(wide, 10, 10, 80, 80, 255), 0);
    EXPECT_EQ(pictured.At(20, 50), Red());
    EXPECT_EQ(pictured.At(80, 50), Blue());
    EXPECT_EQ(pictured.At(5, 5), White());
  }
  EXPECT_EQ(TemporaryFiles("KelMetafile_"), before);
}

// CommandLong type 16 switches the font manager's default font: with it on, text in a font
// no installed face has is drawn in the default face; with it off it is not drawn.
TEST(QRenderer, TheDefaultFontCommandReachesTheFontManager) {
  auto* manager = NewCountingFontManager();
  Page page(200, 100);
  page.renderer->SetFontsManager(manager);
  page.Fill(kBlack);
  page.renderer->put_FontName(L"No Such Family Kel");
  page.renderer->put_FontSize(72);
  const struct {
    long type, value;
    bool on;
    int left;
  } steps[] = {{16, 1, true, 10}, {17, 0, true, 60}, {16, 0, false, 110}, {16, 2, false, 150}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.left);
    EXPECT_EQ(page.renderer->CommandLong(step.type, step.value), 0);
    EXPECT_EQ(manager->GetUseDefaultFont(), step.on);
    page.renderer->put_FontSize(72 + step.left / 50);  // a new size: the font is selected again
    page.renderer->CommandDrawText(L"H", step.left, 50, 0, 0);
    if (step.on)
      EXPECT_GT(DarkPixels(page, QRect(step.left, 25, 30, 26)), 100);
    else
      EXPECT_EQ(DarkPixels(page, QRect(step.left, 25, 30, 26)), 0);
  }
  manager->Release();
}

// A WMF picture 1000 x 250 pixels wide drawn on a page through a printer context whose
// renderer got `manager`, written to `path`.
void PrintWithManager(NSFonts::IFontManager* manager, const std::filesystem::path& wmf,
                      const std::filesystem::path& path) {
  Page page(1000, 250);
  page.context.InitRenderer(page.renderer, manager);
  EXPECT_EQ(page.renderer->DrawImageFromFile(wmf.wstring(), 0, 0, 1000, 250, 255), 0);
  EXPECT_TRUE(page.image.save(QString::fromStdString(path.string()), "PNG"));
}

// A metafile printed through a renderer given the core's font manager reads its text over
// that manager's application fonts: a face only their folder holds draws as pictor draws the
// same text named by the copied face's installed family, not as the fallback face.
TEST(QRenderer, MetafileTextDrawsInTheFontManagersFolderFace) {
  kel_test::TempFolder folder;
  ASSERT_TRUE(kel_test::WriteRenamedFont(kel_test::kCopiedFontFile, folder / "fonts/face.ttf",
                                         kel_test::kFolderOnlyFamily));
  std::ofstream(folder / "line.wmf", std::ios::binary) << kel_test::TextWmf(kel_test::kFolderOnlyFamily);
  const std::string installedWmf = kel_test::TextWmf(kel_test::kCopiedFontFamily);
  NSPictor::GrObjectPtr<MetaFile::IMetaFile> direct(MetaFile::Create(nullptr));
  ASSERT_TRUE(direct->LoadFromBuffer(reinterpret_cast<const uint8_t*>(installedWmf.data()),
                                     installedWmf.size()));
  direct->ConvertToRaster((folder / "pictor.png").wstring().c_str(), 4, 1000);

  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create({(folder / "fonts").wstring()}));
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
  PrintWithManager(manager.get(), folder / "line.wmf", folder / "printed.png");
  EXPECT_LE(kel_test::DifferingPixels(folder / "printed.png", folder / "pictor.png"), 10);

  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> installed(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> plain(installed->GenerateFontManager());
  PrintWithManager(plain.get(), folder / "line.wmf", folder / "fallback.png");
  EXPECT_GT(kel_test::DifferingPixels(folder / "fallback.png", folder / "pictor.png"), 300);
}

}  // namespace

// Under a singular matrix nothing is drawn (as PDF viewers draw nothing there); shapes
// reaching far past the page still cover what they cover on it (Qt's raster engine cuts
// such paths itself, unlike cairo).
TEST(QRenderer, SingularMatricesDrawNothingAndFarShapesCoverThePage) {
  const double kSingular[][6] = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0},
                                 {2, 4, 1, 2, 10, 10}};
  for (const auto& m : kSingular) {
    SCOPED_TRACE(m[0] + 2 * m[1] + 4 * m[2]);
    Page page(100, 100);
    page.Fill(kRed);
    page.renderer->put_PenColor(kBlue);
    page.renderer->put_PenSize(5);
    page.renderer->SetTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    page.Square(0, 0, 100, 100);
    page.renderer->DrawPath(0x101);
    page.renderer->ResetTransform();
    int painted = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) painted += page.At(x, y) != White();
    EXPECT_EQ(painted, 0);
  }
  for (double far : {1e5, 1e7, 3e9}) {
    SCOPED_TRACE(far);
    Page page(100, 100);
    page.Fill(kRed);
    page.renderer->PathCommandMoveTo(0, 0);
    page.renderer->PathCommandLineTo(far, 0);
    page.renderer->PathCommandLineTo(0, far);
    page.renderer->PathCommandClose();
    page.renderer->DrawPath(0x100);
    EXPECT_EQ(page.At(50, 40), Red());
    EXPECT_EQ(page.At(2, 97), Red());
  }
}

// One page written through the renderer with text, every brush kind, alpha, and each kind of
// picture, judged by qpdf (structure), mutool (images with their filters, pixels sampled in
// each area, text given back), fontTools and ots-sanitize (the embedded subsets).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include "fonts/tests/FontPaths.h"
#include "pictor/BgraFrame.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/Image.h"
#include "pictor/Jbig2.h"
#include "scribo/PdfRenderer.h"

namespace fs = std::filesystem;
using FontTest::DEJAVU;
using FontTest::Wide;

namespace {

// Must equal the -r value given to mutool draw in DrawsEachAreaInItsColours, since CRaster turns
// millimetres into pixels with it: 20 mm / 25.4 * 288 gives pixel 226.
constexpr double kDpi = 288;
// Draw passes each name as the brush's texture path, and the index alone places its cell. The
// drawing loop and the sampling loop both count to 54 in rows of 18, so a change in length has to
// reach both.
const char* const kHatchNames[54] = {
    "cross",    "dashDnDiag", "dashHorz",   "dashUpDiag", "dashVert",  "diagBrick", "diagCross",
    "divot",    "dkDnDiag",   "dkHorz",     "dkUpDiag",   "dkVert",    "dnDiag",    "dotDmnd",
    "dotGrid",  "horz",       "horzBrick",  "lgCheck",    "lgConfetti", "lgGrid",   "ltDnDiag",
    "ltHorz",   "ltUpDiag",   "ltVert",     "narHorz",    "narVert",   "openDmnd",  "pct10",
    "pct20",    "pct25",      "pct30",      "pct40",      "pct5",      "pct50",     "pct60",
    "pct70",    "pct75",      "pct80",      "pct90",      "plaid",     "shingle",   "smCheck",
    "smConfetti", "smGrid",   "solidDmnd",  "sphere",     "trellis",   "upDiag",    "vert",
    "wave",     "wdDnDiag",   "wdUpDiag",   "weave",      "zigZag"};

// Channels are int so that a failure message prints them as numbers; uint8_t would stream as
// characters.
struct Rgb {
  int r, g, b;
};

// Colours of the interface: red in the low byte; the high byte is a gradient stop's alpha.
long Color(int r, int g, int b, int a = 0) {
  // Color(255, 128, 0, 255) gives 0xFF0080FF. The alpha default of 0 suits solid and hatch
  // brushes, whose opacity is set separately, but a gradient stop must pass its alpha.
  return long(r) | long(g) << 8 | long(b) << 16 | long(a) << 24;
}

// A binary PPM as mutool draws it.
class CRaster {
 public:
  // A file that cannot be opened leaves magic empty, so the result is false. At does no range
  // check of its own, so callers must stop on false.
  bool Load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> m_width >> m_height >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more could
    // swallow pixel bytes that happen to look like blanks.
    in.get();
    m_pixels.assign(std::istreambuf_iterator<char>(in), {});
    return magic == "P6" && m_pixels.size() >= size_t(3) * m_width * m_height;
  }
  // The pixel at a point given in millimetres.
  Rgb At(double xMm, double yMm) const {
    // Both coordinates are truncated to whole pixels, counted from the top left corner. The point
    // must lie on the page, because the result indexes m_pixels directly.
    const int x = int(xMm / 25.4 * kDpi), y = int(yMm / 25.4 * kDpi);
    const size_t at = 3 * (size_t(y) * m_width + x);
    // char may be signed, so each byte goes through uint8_t first; otherwise 255 could come out as
    // -1.
    return {uint8_t(m_pixels[at]), uint8_t(m_pixels[at + 1]), uint8_t(m_pixels[at + 2])};
  }
  // How many pixels of the rectangle (mm) lie within `tolerance` of the colour.
  int Count(double x, double y, double w, double h, Rgb color, int tolerance) const {
    int count = 0;
    // Steps one pixel at a time, about 0.088 mm, so an 8 mm side takes 91 steps. Rounding can
    // visit a pixel twice or miss one, so the count is approximate; the callers only ask whether
    // it is above zero.
    for (double py = y; py < y + h; py += 25.4 / kDpi)
      for (double px = x; px < x + w; px += 25.4 / kDpi)
        if (Near(At(px, py), color, tolerance)) ++count;
    return count;
  }
  // Every channel has to pass by itself and the limit is inclusive: with tolerance 3, a wanted 127
  // accepts 124 to 130.
  static bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
  }

 private:
  int m_width = 0, m_height = 0;
  std::string m_pixels;
};

// A picture file of one colour (alpha 255) written through pictor's raster frame.
void WritePicture(const fs::path& path, uint32_t type, Rgb color, int size = 16) {
  CBgraFrame frame;
  auto* pixels = new uint8_t[4 * size * size];
  for (int i = 0; i < size * size; ++i) {
    // Bytes go in the order blue, green, red, alpha, the reverse of Rgb's fields.
    pixels[4 * i] = uint8_t(color.b);
    pixels[4 * i + 1] = uint8_t(color.g);
    pixels[4 * i + 2] = uint8_t(color.r);
    pixels[4 * i + 3] = 255;
  }
  frame.put_Data(pixels);
  frame.put_Width(size);
  frame.put_Height(size);
  frame.put_Stride(4 * size);
  // The callers pair type 4 with .png, 3 with .jpg and 11 with .jp2. A failed assertion leaves
  // only this function, so SetUp still carries on to Draw.
  ASSERT_TRUE(frame.SaveFile(path.wstring(), type)) << path;
}

void Rect(CPdfRenderer& r, double x, double y, double w, double h) {
  ScriboTest::FillRect(r, x, y, w, h);
}

// Sets alpha on every call, so a half transparent fill does not carry over into the next solid
// one.
void Solid(CPdfRenderer& r, long color, long alpha = 255) {
  r.put_BrushType(c_BrushTypeSolid);
  r.put_BrushColor1(color);
  r.put_BrushAlpha1(alpha);
}

// Mode 1 tiles the picture and mode 0 stretches it over the shape. Opacity goes through the
// texture's own alpha, not the one Solid sets.
void Texture(CPdfRenderer& r, const fs::path& path, long mode, long alpha = 255) {
  r.put_BrushType(c_BrushTypeTexture);
  r.put_BrushTexturePath(path.wstring());
  r.put_BrushTextureMode(mode);
  r.put_BrushTextureAlpha(alpha);
}

// Keep this ASCII: Draw widens it char by char, and the text test searches for the same bytes in
// mutool's output.
const char* const kText = "Scribo writes pictures";

// Every test gets its own freshly drawn and saved page: SetUp writes the picture files, Draw
// places everything at fixed millimetre positions, and the tests examine the PDF with outside
// tools. The positions in Draw and the sample points in DrawsEachAreaInItsColours have to change
// together.
class Showcase : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp at once. TearDown still runs, and resetting the empty pointers
    // does nothing.
    if (!fs::exists(DEJAVU)) GTEST_SKIP() << "needs the font " << DEJAVU;
    // Comes before the fixture, which receives the raw pointer; TearDown releases the two in the
    // opposite order.
    fonts.reset(NSFonts::NSApplicationFontsWorker::Create());
    fixture = std::make_unique<ScriboTest::RendererFixture>(fonts.get());
    // The pictures must exist before Draw, which refers to them by path.
    WritePicture(dir() / "green.png", 4, {0, 255, 0});
    WritePicture(dir() / "purple.jpg", 3, {128, 0, 128});
    WritePicture(dir() / "orange.jp2", 11, {255, 128, 0});
    Draw(fixture->renderer);
    pdf = fixture->SavedPath();
  }
  void TearDown() override {
    fixture.reset();
    fonts.reset();
  }
  // The folder belongs to the fixture, so this works only between its creation in SetUp and its
  // reset in TearDown.
  const fs::path& dir() const { return fixture->folder.Path(); }

  void Draw(CPdfRenderer& r) {
    ASSERT_EQ(r.NewPage(), 0);
    r.put_Width(210);
    r.put_Height(150);
    // Row 1: solid, solid with alpha, linear and radial gradients of three stops, and a
    // gradient that fades out.
    Solid(r, Color(255, 0, 0));
    Rect(r, 10, 10, 20, 20);
    Solid(r, Color(0, 0, 255), 128);
    Rect(r, 35, 10, 20, 20);
    long rgb[] = {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 255, 255)};
    double positions[] = {0, 0.5, 1};
    r.put_BrushGradientColors(rgb, positions, 3);
    // The axis runs along the rectangle's full width, so x = 90 is the middle stop, pure green. At
    // x = 61 the colour is 1/30 of the way from red to green, leaving red near 247, inside the
    // tolerance of 30.
    r.SetLinearGradient(60, 20, 120, 20);
    Rect(r, 60, 10, 60, 20);
    long ycm[] = {Color(255, 255, 0, 255), Color(0, 255, 255, 255), Color(255, 0, 255, 255)};
    r.put_BrushGradientColors(ycm, positions, 3);
    // The radius grows from 0 to 10 mm around one centre. A point 5 mm out, x = 155, is therefore
    // cyan, and the corners of the wider rectangle show how the last colour continues beyond the
    // circle.
    r.SetRadialGradient(150, 20, 0, 150, 20, 10);
    Rect(r, 130, 10, 40, 20);
    // Both stops are the same blue and only alpha falls, so the white page shows through: at x =
    // 204 about 3% of the blue is left.
    long fade[] = {Color(0, 0, 255, 255), Color(0, 0, 255, 0)};
    double ends[] = {0, 1};
    r.put_BrushGradientColors(fade, ends, 2);
    r.SetLinearGradient(175, 20, 205, 20);
    Rect(r, 175, 10, 30, 20);

    // Row 2: textures (PNG tiled, JPEG and JPEG 2000 stretched, PNG at half alpha), a
    // picture with per-pixel alpha over black, a file at constant alpha, 1-bit pictures.
    Texture(r, dir() / "green.png", 1);
    Rect(r, 10, 40, 20, 20);
    Texture(r, dir() / "purple.jpg", 0);
    Rect(r, 35, 40, 20, 20);
    Texture(r, dir() / "orange.jp2", 0);
    Rect(r, 60, 40, 20, 20);
    // 128/255 of green over white leaves red and blue at about 127, the colour sampled at x = 95.
    Texture(r, dir() / "green.png", 1, 128);
    Rect(r, 85, 40, 20, 20);
    // The black ground tells transparency apart from white: the picture's clear half must show
    // black.
    Solid(r, Color(0, 0, 0));
    Rect(r, 110, 40, 20, 20);
    DrawHalfTransparent(r, 110, 40, 20, 20);
    EXPECT_EQ(r.DrawImageFromFile((dir() / "green.png").wstring(), 135, 40, 20, 20, 128), 0);
    NSImages::CPixJbig2 pix;
    pix.Create(32, 32);
    // Sets the left 16 columns, so ink covers x = 160 to 170 and the rest stays paper.
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 16; ++x) pix.SetPixel(x, y, true);
    EXPECT_EQ(r.DrawImage1bpp(&pix, 32, 32, 160, 40, 20, 20), 0);
    NSImages::CPixJbig2 top;
    top.Create(32, 32);
    // Only the upper 16 rows are set, so blue should appear from y = 40 to 50 and the page below.
    // This also catches a stencil drawn upside down.
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 32; ++x) top.SetPixel(x, y, true);
    Aggplus::CImage blue;
    auto* pixels = new uint8_t[4 * 32 * 32];
    for (int i = 0; i < 32 * 32; ++i) {
      pixels[4 * i] = 255, pixels[4 * i + 1] = 0, pixels[4 * i + 2] = 0, pixels[4 * i + 3] = 255;
    }
    blue.Create(pixels, 32, 32, 4 * 32);
    EXPECT_EQ(r.DrawImageWith1bppMask(&blue, &top, 32, 32, 185, 40, 20, 20), 0);

    // The same JPEG and JPEG 2000 files placed as pictures.
    EXPECT_EQ(r.DrawImageFromFile((dir() / "purple.jpg").wstring(), 10, 130, 10, 10), 0);
    EXPECT_EQ(r.DrawImageFromFile((dir() / "orange.jp2").wstring(), 25, 130, 10, 10), 0);

    // Rows 3 to 5: every hatch, red lines on yellow.
    r.put_BrushType(c_BrushTypeHatch1);
    r.put_BrushColor1(Color(255, 0, 0));
    r.put_BrushColor2(Color(255, 255, 0));
    r.put_BrushAlpha1(255);
    r.put_BrushAlpha2(255);
    for (int i = 0; i < 54; ++i) {
      const std::string name = kHatchNames[i];
      // For a hatch brush the texture path carries the pattern's name, not a file.
      r.put_BrushTexturePath(std::wstring(name.begin(), name.end()));
      // Cells are 10 mm wide with gaps of 1 mm across and 2 mm down. Index 20 is column 2 of row
      // 1, at x = 32, y = 82; the last column ends at 207 on the 210 mm page.
      Rect(r, 10 + 11 * (i % 18), 70 + 12 * (i / 18), 10, 10);
    }

    // Text.
    Solid(r, Color(0, 0, 0));
    r.put_FontPath(Wide(DEJAVU));
    r.put_FontSize(14);
    const std::string text = kText;
    r.CommandDrawText(std::wstring(text.begin(), text.end()), 10, 120, 0, 0);
  }

  // 16 x 16 pixels: the left half opaque red, the right half fully transparent.
  void DrawHalfTransparent(CPdfRenderer& r, double x, double y, double w, double h) {
    Aggplus::CImage image;
    auto* pixels = new uint8_t[4 * 16 * 16];
    for (int py = 0; py < 16; ++py)
      for (int px = 0; px < 16; ++px) {
        uint8_t* p = pixels + 4 * (16 * py + px);
        // The clear half is red as well, so a renderer that ignored alpha would show red where the
        // test expects black.
        p[0] = 0, p[1] = 0, p[2] = 255, p[3] = px < 8 ? 255 : 0;
      }
    image.Create(pixels, 16, 16, 4 * 16);
    // DrawImage receives a non-const image, so a copy taken beforehand is needed to detect changes
    // to the pixels.
    std::vector<uint8_t> before(pixels, pixels + 4 * 16 * 16);
    EXPECT_EQ(r.DrawImage(&image, x, y, w, h), 0);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 4 * 16 * 16), before)
        << "the caller's pixels stay as they were";
  }

  NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts;
  std::unique_ptr<ScriboTest::RendererFixture> fixture;
  std::string pdf;
};

TEST_F(Showcase, PassesQpdfCheck) {
  const auto check = kel_test::RunCommand("qpdf --check " + pdf + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST_F(Showcase, ListsEveryPictureWithItsFilter) {
  const auto info = kel_test::RunCommand("mutool info -I " + pdf + " 2>&1");
  ASSERT_EQ(info.exitCode, 0) << info.output;
  // Looks for at least one picture of each encoding: DCT for JPEG, JPX for JPEG 2000 and JBIG2 for
  // the 1-bit pictures. It does not count them.
  for (const char* filter : {"[ DCT ]", "[ JPX ]", "[ JBIG2 ]"})
    EXPECT_NE(info.output.find(filter), std::string::npos) << filter << "\n" << info.output;
}

TEST_F(Showcase, DrawsEachAreaInItsColours) {
  const fs::path ppm = dir() / "page.ppm";
  const auto drawn = kel_test::RunCommand("mutool draw -q -r 288 -o " + ppm.string() + " " + pdf +
                                          " 2>&1");
  ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
  CRaster page;
  ASSERT_TRUE(page.Load(ppm));
  // Tolerances run from 2 in flat areas to 40 on the radial ring, where the colour changes quickly
  // with position.
  struct Sample {
    const char* what;
    double x, y;
    Rgb color;
    int tolerance;
  } samples[] = {
      {"solid", 20, 20, {255, 0, 0}, 2},
      {"solid at half alpha", 45, 20, {127, 127, 255}, 3},
      {"linear gradient start", 61, 20, {255, 0, 0}, 30},
      {"linear gradient middle", 90, 20, {0, 255, 0}, 30},
      {"linear gradient end", 119, 20, {0, 0, 255}, 30},
      {"radial gradient centre", 150, 20, {255, 255, 0}, 30},
      {"radial gradient middle ring", 155, 20, {0, 255, 255}, 40},
      {"radial gradient beyond the outer circle", 168, 12, {255, 0, 255}, 2},
      {"fading gradient start", 176, 20, {0, 0, 255}, 30},
      {"fading gradient end", 204, 20, {255, 255, 255}, 30},
      {"PNG texture", 20, 50, {0, 255, 0}, 12},
      {"JPEG texture", 45, 50, {128, 0, 128}, 12},
      {"JPEG 2000 texture", 70, 50, {255, 128, 0}, 12},
      {"texture at half alpha", 95, 50, {127, 255, 127}, 12},
      {"opaque half of a picture", 114, 50, {255, 0, 0}, 12},
      {"transparent half of a picture", 126, 50, {0, 0, 0}, 12},
      {"picture file at half alpha", 145, 50, {127, 255, 127}, 12},
      {"ink of a 1-bit picture", 164, 50, {0, 0, 0}, 2},
      {"paper of a 1-bit picture", 176, 50, {255, 255, 255}, 2},
      {"picture through its stencil", 195, 44, {0, 0, 255}, 12},
      {"picture outside its stencil", 195, 56, {255, 255, 255}, 2},
      {"JPEG picture", 15, 135, {128, 0, 128}, 12},
      {"JPEG 2000 picture", 30, 135, {255, 128, 0}, 12},
  };
  for (const Sample& s : samples) {
    const Rgb got = page.At(s.x, s.y);
    EXPECT_TRUE(CRaster::Near(got, s.color, s.tolerance))
        << s.what << ": " << got.r << " " << got.g << " " << got.b;
  }
  for (int i = 0; i < 54; ++i) {
    // Repeats Draw's cell formula, moved in by 1 mm so that the 8 mm square stays clear of the
    // cell's edges.
    const double x = 10 + 11 * (i % 18) + 1, y = 70 + 12 * (i / 18) + 1;
    // One matching pixel is enough. An even blend of line and ground, about {255, 127, 0}, is more
    // than 60 away from both colours and counts for neither.
    EXPECT_GT(page.Count(x, y, 8, 8, {255, 0, 0}, 60), 0) << kHatchNames[i] << " lines";
    EXPECT_GT(page.Count(x, y, 8, 8, {255, 255, 0}, 60), 0) << kHatchNames[i] << " ground";
  }
}

TEST_F(Showcase, GivesTheTextBackFromValidSubsets) {
  // Error output is dropped here rather than merged, so that messages cannot mix with the
  // extracted text.
  const auto text = kel_test::RunCommand("mutool draw -q -F txt -o - " + pdf + " 2>/dev/null");
  EXPECT_NE(text.output.find(kText), std::string::npos) << text.output;
  // This local path hides the fixture's fonts member for the rest of the test.
  const fs::path fonts = dir() / "fonts";
  fs::create_directories(fonts);
  // mutool extract writes into the current directory, hence the cd. The PDF's path must be
  // absolute to survive it.
  const auto extracted =
      kel_test::RunCommand("cd " + fonts.string() + " && mutool extract " + pdf + " 2>&1");
  ASSERT_EQ(extracted.exitCode, 0) << extracted.output;
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(fonts)) {
    // Extraction also writes out the page's pictures, which are passed over.
    if (entry.path().extension() != ".ttf") continue;
    ++checked;
    const std::string font = entry.path().string();
    const auto ots = kel_test::RunCommand("ots-sanitize " + font + " 2>&1");
    EXPECT_EQ(ots.exitCode, 0) << font << "\n" << ots.output;
    // The value 2 makes fontTools raise on a wrong checksum, and reading f[t] forces each table to
    // be parsed, since tables load lazily. Either failure ends Python with a nonzero exit code.
    const auto sums = kel_test::RunCommand(
        "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1], checkChecksums=2)\nfor t in f.keys(): f[t]\" " + font + " 2>&1");
    EXPECT_EQ(sums.exitCode, 0) << font << "\n" << sums.output;
  }
  // Also guards against an empty loop, which would otherwise pass without checking any font.
  EXPECT_EQ(checked, 1) << "one subset of DejaVu Sans";
}

}  // namespace

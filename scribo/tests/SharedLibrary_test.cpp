// libScribo from outside: this program links the shared library alone, sees only
// include/, and writes PDF through the exported renderer.
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CairoReference.h"
#include "scribo/PdfRenderer.h"

namespace {

constexpr double kPageWidth = 100;
constexpr double kPageHeight = 80;

// A template, so the same calls compile for both CPdfRenderer and CCairoReference. It only adds a
// closed outline to the current path; painting or clipping is left to the caller, which lets two
// rectangles share one path.
template <typename Renderer>
void Rectangle(Renderer& r, double left, double top, double right, double bottom) {
  r.PathCommandMoveTo(left, top);
  r.PathCommandLineTo(right, top);
  r.PathCommandLineTo(right, bottom);
  r.PathCommandLineTo(left, bottom);
  r.PathCommandClose();
}

// PathCommandEnd comes after the painting, as DrawScene relies on each shape starting from an
// empty path.
template <typename Renderer>
void Paint(Renderer& r, long flags) {
  r.BeginCommand(c_nPathType);
  r.DrawPath(flags);
  r.EndCommand(c_nPathType);
  r.PathCommandEnd();
}

// One page of fills, strokes, dashes, transforms, arcs and clips, sent as a driver does.
template <typename Renderer>
void DrawScene(Renderer& r) {
  r.NewPage();
  r.put_Width(kPageWidth);
  r.put_Height(kPageHeight);
  r.BeginCommand(c_nPageType);

  r.put_BrushColor1(0x2020E0);
  Rectangle(r, 8, 8, 40, 30);
  Paint(r, c_nWindingFillMode);

  r.put_PenColor(0xC04010);
  r.put_PenSize(2);
  r.put_PenLineStartCap(2);
  r.put_PenLineJoin(2);
  r.PathCommandMoveTo(50, 8);
  r.PathCommandLineTo(92, 12);
  r.PathCommandCurveTo(80, 30, 60, 10, 52, 28);
  r.PathCommandClose();
  Paint(r, c_nStroke);

  double dash[] = {6, 3};
  r.put_PenColor(0x109020);
  r.put_PenSize(3);
  r.put_PenLineStartCap(0);
  r.put_PenDashStyle(c_DashStyleCustom);
  r.PenDashPattern(dash, 2);
  r.PathCommandMoveTo(8, 40);
  r.PathCommandLineTo(92, 40);
  Paint(r, c_nStroke);
  // The dash style outlasts the line it was set for; left on, it would break up the outline of the
  // turned square below.
  r.put_PenDashStyle(0);

  // A ring by the even-odd rule, and a pie slice from an arc.
  r.put_BrushColor1(0xB0B000);
  // Both outlines run in the same direction, so a winding fill would close the hole. By even-odd,
  // (48, 50) lies in one rectangle and is filled, while (57, 60) lies in both and stays empty.
  Rectangle(r, 45, 48, 70, 76);
  Rectangle(r, 52, 56, 63, 68);
  Paint(r, c_nEvenOddFillMode);
  r.put_BrushColor1(0x0080FF);
  // The arc's box is centred on (85, 50) with radius 10, so its start at angle 0 is (95, 50),
  // where the line ends. Closing after 120 degrees returns to the centre.
  r.PathCommandMoveTo(85, 50);
  r.PathCommandLineTo(95, 50);
  r.PathCommandArcTo(75, 40, 20, 20, 0, 120);
  r.PathCommandClose();
  Paint(r, c_nWindingFillMode);

  // An ellipse seen through two clips, then a half-transparent band over everything.
  r.BeginCommand(c_nClipType);
  r.put_ClipMode(0);
  Rectangle(r, 8, 44, 40, 79);
  r.EndCommand(c_nClipType);
  // Without this the clip rectangle would still be in the path when the next outline is added.
  r.PathCommandEnd();
  r.BeginCommand(c_nClipType);
  Rectangle(r, 0, 50, 100, 72);
  r.EndCommand(c_nClipType);
  r.PathCommandEnd();
  r.put_BrushColor1(0x00C0FF);
  // The clips share x 8 to 40 and y 50 to 72, so the ellipse, 0 to 36 by 45 to 75, loses its left,
  // top and bottom edges but keeps its right one.
  r.PathCommandArcTo(0, 45, 36, 30, 0, 360);
  Paint(r, c_nWindingFillMode);
  // The band drawn last lies wholly outside the clips and would vanish if they stayed.
  r.BeginCommand(c_nResetClipType);
  r.EndCommand(c_nResetClipType);

  // A turned square, 30 degrees about (25, 60), filled and stroked over the ellipse.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  // The last two arguments keep the centre in place: x becomes c * 25 - s * 60 + (25 - c * 25 + s
  // * 60) = 25, and y likewise stays 60.
  r.SetTransform(c, s, -s, c, 25 - c * 25 + s * 60, 60 - s * 25 - c * 60);
  r.put_BrushColor1(0xD000D0);
  r.put_PenColor(0x000000);
  r.put_PenSize(1);
  Rectangle(r, 15, 52, 35, 68);
  Paint(r, c_nStroke | c_nWindingFillMode);
  r.ResetTransform();

  r.put_BrushColor1(0x000000);
  r.put_BrushAlpha1(128);
  Rectangle(r, 70, 20, 96, 34);
  Paint(r, c_nWindingFillMode);
  r.EndCommand(c_nPageType);
}

std::string PathText(const std::filesystem::path& path) {
  return path.string();
}

struct Raster {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// False for a file that cannot be opened, another format or depth, an empty size or too few pixel
// bytes; the raster may then be partly filled.
bool ReadPpm(const std::string& path, Raster* raster) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  in >> magic >> raster->width >> raster->height >> max;
  // Extraction stops right after the maximum, so the one whitespace byte that ends the header must
  // be skipped or every sample would shift by one.
  in.get();
  if (magic != "P6" || max != 255 || raster->width <= 0 || raster->height <= 0) return false;
  raster->rgb.resize(static_cast<size_t>(raster->width) * raster->height * 3);
  in.read(reinterpret_cast<char*>(raster->rgb.data()), raster->rgb.size());
  return static_cast<size_t>(in.gcount()) == raster->rgb.size();
}

}  // namespace

// The renderer and the drawing interface it implements (its table, type information and
// out-of-line defaults, which every library carrying the interface exports).
TEST(ScriboLibrary, ExportsTheRendererAndNothingElse) {
  const auto symbols =
      kel_test::RunCommand(std::string("nm -D --defined-only -C ") + SCRIBO_LIBRARY_FILE);
  ASSERT_EQ(symbols.exitCode, 0);
  std::istringstream lines(symbols.output);
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    ++count;
    const bool drawingInterface = line.find("IRenderer") != std::string::npos ||
                                  line.find("IGrObject") != std::string::npos;
    EXPECT_TRUE(line.find("CPdfRenderer") != std::string::npos || drawingInterface) << line;
  }
  EXPECT_NE(symbols.output.find("CPdfRenderer::CPdfRenderer(NSFonts::IApplicationFonts*, bool)"),
            std::string::npos);
  EXPECT_NE(symbols.output.find("vtable for CPdfRenderer"), std::string::npos);
  EXPECT_GT(count, 0u);
}

TEST(ScriboLibrary, APageDrawnThroughTheRendererLooksAsTheCallsSay) {
  kel_test::TempFolder folder("scribo-library");
  const std::string pdf = PathText(folder / "scene.pdf");
  auto* renderer = new CPdfRenderer(nullptr);
  DrawScene(*renderer);
  ASSERT_EQ(renderer->SaveToFile(std::wstring(pdf.begin(), pdf.end())), 0);
  EXPECT_EQ(renderer->Release(), 0);

  // qpdf exits non-zero for warnings too, so a file it merely had to repair also fails.
  const auto check = kel_test::RunCommand("qpdf --check " + pdf + " 2>&1");
  EXPECT_EQ(check.exitCode, 0) << check.output;

  const std::string ppm = PathText(folder / "scene.ppm");
  const auto draw =
      kel_test::RunCommand("mutool draw -q -r 72 -c rgb -o " + ppm + " " + pdf + " 1 2>&1");
  ASSERT_EQ(draw.exitCode, 0) << draw.output;
  Raster drawn;
  ASSERT_TRUE(ReadPpm(ppm, &drawn));

  CCairoReference reference(kPageWidth, kPageHeight);
  DrawScene(reference);
  EXPECT_LE(std::abs(drawn.width - reference.Width()), 1);
  EXPECT_LE(std::abs(drawn.height - reference.Height()), 1);

  // Edges are smoothed differently by the two drawers; the shapes must agree everywhere else.
  const int width = std::min(drawn.width, reference.Width());
  const int height = std::min(drawn.height, reference.Height());
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char expected[3];
      reference.Pixel(x, y, expected);
      // Rows are stepped by the drawn image's own width, which may be one more than the compared
      // width.
      const unsigned char* got = &drawn.rgb[(static_cast<size_t>(y) * drawn.width + x) * 3];
      for (int i = 0; i < 3; ++i) {
        // A pixel counts once however many channels are off: a difference of 48 passes, 49 does
        // not.
        if (std::abs(got[i] - expected[i]) > 48) {
          ++differing;
          break;
        }
      }
    }
  }
  // At most half a percent may differ: 40 pixels if the common area were 100 by 80.
  EXPECT_LE(differing, width * height / 200) << differing << " of " << width * height;
}

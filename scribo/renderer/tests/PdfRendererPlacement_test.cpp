// Where the written page puts things, as two independent readers draw it: glyphs merged into
// runs under character spacing land at the x the caller gave (mutool's text positions), and
// a translucent gradient keeps its alpha wherever the renderer's transform moves the shape
// (mutool and ghostscript pixels).
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include "fonts/tests/FontPaths.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"
#include "scribo/PdfRenderer.h"

using FontTest::DEJAVU;
using FontTest::Wide;
using ScriboTest::RendererFixture;

namespace {

constexpr double kPtPerMm = 72 / 25.4;

// The x (points) of each letter mutool finds on page 1, in reading order.
std::vector<double> LetterXs(const std::string& pdf) {
  const auto text = kel_test::RunCommand("mutool draw -q -F stext -o - " + pdf + " 1 2>&1");
  EXPECT_EQ(text.exitCode, 0) << text.output;
  std::vector<double> xs;
  const std::regex letter("<char [^>]* x=\"([-0-9.]+)\" [^>]* c=\"[A-Za-z]\"");
  for (std::sregex_iterator it(text.output.begin(), text.output.end(), letter), end; it != end;
       ++it)
    xs.push_back(std::stod((*it)[1].str()));
  return xs;
}

TEST(PdfRendererPlacement, GlyphsDrawnOneByOneLandWhereTheCallerPutThemUnderAnySpacing) {
  SKIP_WITHOUT_FONT(DEJAVU);
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  // Character spacing in millimetres, and the pitch at which the caller places the glyphs
  // (the spacing alone, or another pitch so that runs break into shifted words).
  struct Row {
    double spacing, pitch;
  } rows[] = {{0.5, 0}, {-0.3, 0}, {0.5, 1.0}, {0, 0.7}, {2, -0.2}};
  for (const Row& row : rows) {
    SCOPED_TRACE("spacing " + std::to_string(row.spacing) + " mm, pitch " +
                 std::to_string(row.pitch));
    RendererFixture f(fonts.get());
    CPdfRenderer& r = f.renderer;
    ASSERT_EQ(r.NewPage(), 0);
    r.put_FontPath(Wide(DEJAVU));
    r.put_FontSize(12);
    r.put_FontCharSpace(row.spacing);
    // DejaVu Sans's 'H' is 1542 / 2048 em wide.
    const double advanceMm = 12 * 1542.0 / 2048 / kPtPerMm;
    std::vector<double> expected;
    for (int i = 0; i < 12; ++i) {
      const double x = 10 + i * (advanceMm + row.spacing + row.pitch);
      ASSERT_EQ(r.CommandDrawTextCHAR('H', x, 50, 0, 0), 0);
      expected.push_back(x * kPtPerMm);
    }
    const std::vector<double> got = LetterXs(f.SavedPath());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 0.05) << i;
  }
}

// Red, green and blue of pixel (x, y) of page 1 as `command` draws it into `ppm` at 72 dpi.
struct Drawn {
  int width = 0, height = 0;
  std::string pixels;
  std::vector<int> At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    const size_t at = (size_t(y) * width + x) * 3;
    return {uint8_t(pixels[at]), uint8_t(pixels[at + 1]), uint8_t(pixels[at + 2])};
  }
};

Drawn DrawWith(const std::string& command, const std::string& ppm) {
  const auto run = kel_test::RunCommand(command + " 2>&1");
  EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.output;
  std::ifstream in(ppm, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The header's four fields; ghostscript puts a comment line among them.
  Drawn d;
  std::vector<std::string> fields;
  size_t at = 0;
  while (fields.size() < 4 && at < bytes.size()) {
    if (bytes[at] == '#') {
      at = bytes.find('\n', at);
    } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
      ++at;
    } else {
      const size_t end = bytes.find_first_of(" \t\r\n", at);
      fields.push_back(bytes.substr(at, end - at));
      at = end;
    }
  }
  if (fields.size() == 4 && fields[0] == "P6" && at < bytes.size()) {
    d.width = std::stoi(fields[1]);
    d.height = std::stoi(fields[2]);
    d.pixels = bytes.substr(at + 1);
  }
  EXPECT_TRUE(d.width > 0 && d.pixels.size() >= size_t(3) * d.width * d.height)
      << command << ": " << bytes.size() << " bytes";
  return d;
}

long Stop(int r, int g, int b, int alpha) {
  return long(r) | long(g) << 8 | long(b) << 16 | long(alpha) << 24;
}

TEST(PdfRendererPlacement, ATranslucentGradientKeepsItsAlphaUnderTheTransform) {
  // A square of `size` mm at (x, y) of the renderer's space, which the matrix (m11 m12 m21
  // m22 dx dy, millimetres, y down) brings onto the page: most lie outside the page box
  // before the transform.
  struct Row {
    const char* name;
    double m[6];
    double x, y, size;
  } rows[] = {{"identity", {1, 0, 0, 1, 0, 0}, 10, 10, 40},
              {"moved back", {1, 0, 0, 1, -300, -250}, 310, 260, 40},
              {"shrunk", {0.25, 0, 0, 0.25, 0, 0}, 400, 400, 160},
              {"turned", {0, 1, -1, 0, 0, 0}, 20, -100, 40},
              {"mirrored", {-1, 0, 0, 1, 0, 0}, -150, 20, 40},
              {"enlarged and moved", {3, 0, 0, 3, -450, -450}, 160, 160, 40}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RendererFixture f;
    CPdfRenderer& r = f.renderer;
    ASSERT_EQ(r.NewPage(), 0);
    r.put_Width(200);
    r.put_Height(200);
    long stops[] = {Stop(0, 0, 255, 128), Stop(0, 0, 255, 128)};
    double positions[] = {0, 1};
    r.put_BrushGradientColors(stops, positions, 2);
    r.SetLinearGradient(row.x, row.y, row.x + row.size, row.y);
    const double* m = row.m;
    r.SetTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    ScriboTest::FillRect(r, row.x, row.y, row.size, row.size);
    const std::string pdf = f.SavedPath();
    const std::string ppm = (f.folder / "page.ppm").string();
    const Drawn judges[] = {
        DrawWith("mutool draw -q -r 72 -o " + ppm + " " + pdf + " 1", ppm),
        DrawWith("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -o " + ppm + " " + pdf,
                 ppm)};
    // Points well inside the square, through the transform, in pixels from the top left.
    for (const auto& p : {std::pair{0.5, 0.5}, {0.2, 0.2}, {0.8, 0.8}, {0.2, 0.8}}) {
      const double ux = row.x + p.first * row.size, uy = row.y + p.second * row.size;
      const double x = (m[0] * ux + m[2] * uy + m[4]) * kPtPerMm;
      const double y = (m[1] * ux + m[3] * uy + m[5]) * kPtPerMm;
      for (const Drawn& d : judges) {
        const std::vector<int> rgb = d.At(int(x), int(y));
        ASSERT_EQ(rgb.size(), 3u) << "(" << x << ", " << y << ") off the page of " << d.width
                                  << " x " << d.height;
        // Blue at half alpha over white.
        EXPECT_NEAR(rgb[0], 127, 12) << x << ", " << y;
        EXPECT_NEAR(rgb[1], 127, 12) << x << ", " << y;
        EXPECT_GE(rgb[2], 240) << x << ", " << y;
      }
    }
  }
}

}  // namespace

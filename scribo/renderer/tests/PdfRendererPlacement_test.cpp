// Where the written page puts things, as two independent readers draw it: glyphs merged into
// runs under character spacing land at the x the caller gave (mutool's text positions), and
// a translucent gradient keeps its alpha wherever the renderer's transform moves the shape
// (mutool and ghostscript pixels). A seeded sweep draws random transforms, spacings and
// alphas; KEL_SCRIBO_PLACEMENT_SEEDS sets how many (a short run by default) and
// KEL_SCRIBO_PLACEMENT_FIRST the first, so long runs by hand can be split.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <random>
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

// A caller that places glyphs by the font's own advance (DejaVu Sans's 'H' is 1540 / 2048
// em, which the file writes as 751 thousandths) puts each a little past where the written
// width ends: in small type by less than any fixed joining tolerance, so a run that joined
// them without a shift drifted by that difference times the glyph's place in the run.
TEST(PdfRendererPlacement, LongRunsOfGlyphsPlacedByFinerWidthsDoNotDrift) {
  SKIP_WITHOUT_FONT(DEJAVU);
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  for (const double scale : {1.0, 4.0}) {
    SCOPED_TRACE("enlarged " + std::to_string(scale) + " times");
    RendererFixture f(fonts.get());
    CPdfRenderer& r = f.renderer;
    ASSERT_EQ(r.NewPage(), 0);
    r.put_Width(400);
    r.put_FontPath(Wide(DEJAVU));
    r.put_FontSize(5);
    r.SetTransform(scale, 0, 0, scale, 0, 0);
    const double advanceMm = 5 * 1540.0 / 2048 / kPtPerMm;
    std::vector<double> expected;
    for (int i = 0; i < 60; ++i) {
      const double x = 5 + i * advanceMm;
      ASSERT_EQ(r.CommandDrawTextCHAR('H', x, 20, 0, 0), 0);
      expected.push_back(scale * x * kPtPerMm);
    }
    const std::vector<double> got = LetterXs(f.SavedPath());
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 0.01) << i;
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

// The origins (points, y down) of the letters mutool finds on page 1.
std::vector<std::pair<double, double>> LetterOrigins(const std::string& pdf) {
  const auto text = kel_test::RunCommand("mutool draw -q -F stext -o - " + pdf + " 1 2>&1");
  EXPECT_EQ(text.exitCode, 0) << text.output;
  std::vector<std::pair<double, double>> origins;
  const std::regex letter("<char [^>]* x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\" [^>]* c=\"[A-Za-z]\"");
  for (std::sregex_iterator it(text.output.begin(), text.output.end(), letter), end; it != end;
       ++it)
    origins.emplace_back(std::stod((*it)[1].str()), std::stod((*it)[2].str()));
  return origins;
}

// A matrix of the renderer (millimetres, y down) that turns, scales, shears and perhaps
// mirrors, scaled so that `size` mm of its input span about `target` mm of the page, and
// moved so that (x, y) lands at (px, py).
struct Matrix {
  double m[6];
  std::pair<double, double> Apply(double x, double y) const {
    return {m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
  }
};

Matrix RandomMatrix(std::mt19937& rng, double x, double y, double size, double target,
                    double px, double py) {
  std::uniform_real_distribution<double> unit(0, 1);
  const double angle = unit(rng) < 0.3 ? 0 : unit(rng) * 2 * M_PI;
  const double aspect = 0.6 + 0.8 * unit(rng);
  const double shear = unit(rng) < 0.5 ? 0 : unit(rng) - 0.5;
  const double mirror = unit(rng) < 0.25 ? -1 : 1;
  const double k = target / size;
  // Rotation × scale(k·mirror, k·aspect) × shear [1 shear; 0 1].
  const double a = k * mirror, d = k * aspect;
  const double c = std::cos(angle), s = std::sin(angle);
  const double l11 = c * a, l12 = s * a, l21 = c * a * shear - s * d, l22 = s * a * shear + c * d;
  Matrix out{{l11, l12, l21, l22, 0, 0}};
  const auto moved = out.Apply(x, y);
  out.m[4] = px - moved.first;
  out.m[5] = py - moved.second;
  return out;
}

// The seeds a sweep runs: those the variables ask for, or the first 16 and `regressions`
// (seeds that long runs once found failing) when they ask for none.
std::vector<int> SweepSeeds(std::vector<int> regressions = {}) {
  const char* count = std::getenv("KEL_SCRIBO_PLACEMENT_SEEDS");
  const char* first = std::getenv("KEL_SCRIBO_PLACEMENT_FIRST");
  const int from = first ? std::max(0, std::atoi(first)) : 0;
  const int end = from + (count ? std::max(1, std::atoi(count)) : 16);
  std::vector<int> seeds;
  for (int seed = from; seed < end; ++seed) seeds.push_back(seed);
  if (!count && !first) seeds.insert(seeds.end(), regressions.begin(), regressions.end());
  return seeds;
}

TEST(PdfRendererPlacement, SeededShapesKeepTheirColourAndAlphaWhereverTheTransformPutsThem) {
  for (const int seed : SweepSeeds()) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_real_distribution<double> unit(0, 1);
    // A square anywhere in the renderer's space, of 0.5 mm to 2 m, brought onto the page.
    const double size = 0.5 * std::pow(4000.0, unit(rng));
    const double x = (unit(rng) - 0.5) * 2000, y = (unit(rng) - 0.5) * 2000;
    const Matrix t = RandomMatrix(rng, x + size / 2, y + size / 2, size, 40 + 30 * unit(rng),
                                  70 + 60 * unit(rng), 70 + 60 * unit(rng));
    const int red = int(255 * unit(rng)), green = int(255 * unit(rng)),
              blue = int(255 * unit(rng));
    const int alpha = 40 + int(215 * unit(rng));
    const bool gradient = unit(rng) < 0.5;
    RendererFixture f;
    CPdfRenderer& r = f.renderer;
    ASSERT_EQ(r.NewPage(), 0);
    r.put_Width(200);
    r.put_Height(200);
    if (gradient) {
      long stops[] = {Stop(red, green, blue, alpha), Stop(red, green, blue, alpha)};
      double positions[] = {0, 1};
      r.put_BrushGradientColors(stops, positions, 2);
      r.SetLinearGradient(x, y, x + size, y + size);
    } else {
      r.put_BrushType(c_BrushTypeSolid);
      r.put_BrushColor1(long(red) | long(green) << 8 | long(blue) << 16);
      r.put_BrushAlpha1(alpha);
    }
    r.SetTransform(t.m[0], t.m[1], t.m[2], t.m[3], t.m[4], t.m[5]);
    ScriboTest::FillRect(r, x, y, size, size);
    const std::string pdf = f.SavedPath();
    const std::string ppm = (f.folder / "page.ppm").string();
    const Drawn judges[] = {
        DrawWith("mutool draw -q -r 72 -o " + ppm + " " + pdf + " 1", ppm),
        DrawWith("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -o " + ppm + " " + pdf,
                 ppm)};
    const int expected[3] = {red + (255 - red) * (255 - alpha) / 255,
                             green + (255 - green) * (255 - alpha) / 255,
                             blue + (255 - blue) * (255 - alpha) / 255};
    for (const auto& p : {std::pair{0.5, 0.5}, {0.3, 0.3}, {0.7, 0.7}, {0.3, 0.7}, {0.7, 0.3}}) {
      const auto at = t.Apply(x + p.first * size, y + p.second * size);
      const int px = int(at.first * kPtPerMm), py = int(at.second * kPtPerMm);
      for (const Drawn& d : judges) {
        const std::vector<int> rgb = d.At(px, py);
        ASSERT_EQ(rgb.size(), 3u) << px << ", " << py;
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(rgb[i], expected[i], 14) << "channel " << i << " at " << px << ", " << py
                                                << (gradient ? " (gradient)" : " (solid)");
      }
    }
  }
}

TEST(PdfRendererPlacement, SeededGlyphRunsLandAtTheirOriginsUnderAnyTransformAndSpacing) {
  SKIP_WITHOUT_FONT(DEJAVU);
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  // Seeds 87, 486 and 1073 once drifted by 0.10 to 0.13 pt: runs joined glyphs whose x
  // differed from the pen by less than a fixed tolerance, and the differences added up.
  for (const int seed : SweepSeeds({87, 486, 1073})) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(static_cast<unsigned>(1000 + seed));
    std::uniform_real_distribution<double> unit(0, 1);
    const double fontSize = 6 + 24 * unit(rng);
    const double spacing = unit(rng) < 0.2 ? 0 : -0.5 + 2.5 * unit(rng);
    const double extra = unit(rng) < 0.5 ? 0 : unit(rng) * 2 - 0.5;
    const double advance = fontSize * 1542.0 / 2048 / kPtPerMm;
    const double pitch = advance + spacing + extra;
    const int glyphs = 8;
    const double x = (unit(rng) - 0.5) * 1000, y = (unit(rng) - 0.5) * 1000;
    const double span = std::max(std::fabs(pitch) * glyphs, advance);
    const Matrix t = RandomMatrix(rng, x + pitch * glyphs / 2, y, span, 60 + 40 * unit(rng),
                                  100, 100);
    RendererFixture f(fonts.get());
    CPdfRenderer& r = f.renderer;
    ASSERT_EQ(r.NewPage(), 0);
    r.put_Width(200);
    r.put_Height(200);
    r.put_FontPath(Wide(DEJAVU));
    r.put_FontSize(fontSize);
    r.put_FontCharSpace(spacing);
    r.SetTransform(t.m[0], t.m[1], t.m[2], t.m[3], t.m[4], t.m[5]);
    std::vector<std::pair<double, double>> expected;
    for (int i = 0; i < glyphs; ++i) {
      ASSERT_EQ(r.CommandDrawTextCHAR('H', x + i * pitch, y, 0, 0), 0);
      const auto at = t.Apply(x + i * pitch, y);
      expected.emplace_back(at.first * kPtPerMm, at.second * kPtPerMm);
    }
    const auto got = LetterOrigins(f.SavedPath());
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& e : expected) {
      double nearest = 1e9;
      for (const auto& g : got) nearest = std::min(nearest, std::hypot(g.first - e.first,
                                                                        g.second - e.second));
      // The run keeps each glyph within 0.005 pt of its x; the rest is the transform
      // written with five decimals, at coordinates of up to some 1,500 pt.
      EXPECT_LT(nearest, 0.03) << "origin " << e.first << ", " << e.second << " (font size "
                              << fontSize << ", spacing " << spacing << ", pitch " << pitch
                              << ")";
    }
  }
}

}  // namespace

namespace {

// The saved page as mutool and ghostscript draw it at `dpi`.
std::vector<Drawn> DrawnByJudges(RendererFixture& f, double dpi) {
  const std::string pdf = f.SavedPath();
  const std::string ppm = (f.folder / "page.ppm").string();
  const std::string r = std::to_string(int(dpi));
  return {DrawWith("mutool draw -q -r " + r + " -o " + ppm + " " + pdf + " 1", ppm),
          DrawWith("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r" + r + " -o " + ppm +
                       " " + pdf,
                   ppm)};
}

// A scale of 1e-7 has a determinant of 1e-14: a fixed bound on it took the matrix for a
// singular one, so the transform after it was not set and later shapes stayed under it;
// five decimals wrote scales under 5e-6 as 0, and the shape vanished.
TEST(PdfRendererPlacement, ShapesUnderTinyTransformsKeepTheirColourAndAlpha) {
  // The page is `page` mm a side, drawn at 567 pixels a side. Under `k` the coordinates
  // written reach the page's side over k (a gradient's box is the page's): the page shrinks
  // with k so that they stay near 2^30 points, past which both judges drop the shape.
  struct Row {
    double k, page;
  } rows[] = {{1e-6, 200}, {3e-7, 100}, {1e-7, 40}, {1e-8, 4}, {1e-9, 0.4}};
  for (const Row& row : rows) {
    for (const bool gradient : {false, true}) {
      for (const bool clipFirst : {false, true}) {
        char trace[80];
        snprintf(trace, sizeof trace, "scale %g, %s%s", row.k, gradient ? "gradient" : "solid",
                 clipFirst ? ", under a clip" : "");
        SCOPED_TRACE(trace);
        RendererFixture f;
        CPdfRenderer& r = f.renderer;
        ASSERT_EQ(r.NewPage(), 0);
        const double p = row.page, k = row.k;
        r.put_Width(p);
        r.put_Height(p);
        // A square of 0.2 p / k mm at the origin, brought to (0.5 p, 0.5 p) .. (0.7 p, 0.7 p).
        const double size = 0.2 * p / k;
        r.SetTransform(k, 0, 0, k, 0.5 * p, 0.5 * p);
        if (clipFirst) {
          // A clip over (0, 0) .. (0.9 p, 0.9 p), left in force for both squares.
          r.BeginCommand(c_nClipType);
          r.PathCommandStart();
          r.PathCommandMoveTo(-2.5 * size, -2.5 * size);
          r.PathCommandLineTo(2 * size, -2.5 * size);
          r.PathCommandLineTo(2 * size, 2 * size);
          r.PathCommandLineTo(-2.5 * size, 2 * size);
          r.PathCommandClose();
          r.EndCommand(c_nClipType);
          r.PathCommandEnd();
        }
        if (gradient) {
          long stops[] = {Stop(0, 0, 255, 128), Stop(0, 0, 255, 128)};
          double positions[] = {0, 1};
          r.put_BrushGradientColors(stops, positions, 2);
          r.SetLinearGradient(0, 0, size, size);
        } else {
          r.put_BrushType(c_BrushTypeSolid);
          r.put_BrushColor1(255 << 16);
          r.put_BrushAlpha1(128);
        }
        ScriboTest::FillRect(r, 0, 0, size, size);
        // Then a red square at (0.1 p, 0.1 p) .. (0.3 p, 0.3 p) under the identity.
        r.SetTransform(1, 0, 0, 1, 0, 0);
        r.put_BrushType(c_BrushTypeSolid);
        r.put_BrushColor1(255);
        r.put_BrushAlpha1(255);
        ScriboTest::FillRect(r, 0.1 * p, 0.1 * p, 0.2 * p, 0.2 * p);
        // Blue at half alpha over white, and the red square.
        const double dpi = 72 * 200 / p, pixelsPerMm = dpi / 25.4;
        for (const Drawn& d : DrawnByJudges(f, dpi)) {
          const std::vector<int> tiny = d.At(int(0.6 * p * pixelsPerMm), int(0.6 * p * pixelsPerMm));
          const std::vector<int> red = d.At(int(0.2 * p * pixelsPerMm), int(0.2 * p * pixelsPerMm));
          ASSERT_EQ(tiny.size(), 3u);
          ASSERT_EQ(red.size(), 3u);
          EXPECT_NEAR(tiny[0], 127, 12);
          EXPECT_NEAR(tiny[1], 127, 12);
          EXPECT_GE(tiny[2], 240);
          EXPECT_GE(red[0], 240);
          EXPECT_LE(red[1], 15);
        }
      }
    }
  }
}

// A radial gradient between two circles of radius 0 has no area to paint (its circles are
// points); filled over a green page it leaves the page green for both judges, where it made
// mutool paint the whole path in its last colour. Opaque and translucent stops.
TEST(PdfRendererPlacement, ARadialGradientOfPointCirclesPaintsNothing) {
  const struct {
    const char* name;
    double x0, y0, x1, y1;
    int alpha;
  } rows[] = {{"one point", 50, 50, 50, 50, 255},
              {"two points", 30, 50, 70, 50, 255},
              {"one point, translucent", 50, 50, 50, 50, 128}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RendererFixture f;
    CPdfRenderer& r = f.renderer;
    ASSERT_EQ(r.NewPage(), 0);
    r.put_Width(100);
    r.put_Height(100);
    r.put_BrushColor1(0x00FF00);
    ScriboTest::FillRect(r, 0, 0, 100, 100);
    r.put_BrushType(c_BrushTypePathGradient2);
    long stops[] = {Stop(255, 0, 0, row.alpha), Stop(0, 0, 255, row.alpha)};
    double positions[] = {0, 1};
    r.put_BrushGradientColors(stops, positions, 2);
    r.SetRadialGradient(row.x0, row.y0, 0, row.x1, row.y1, 0);
    ScriboTest::FillRect(r, 10, 10, 80, 80);
    for (const Drawn& d : DrawnByJudges(f, 72)) {
      for (const auto& p : {std::pair{141, 141}, {50, 50}, {230, 141}, {141, 230}})
        EXPECT_EQ(d.At(p.first, p.second), (std::vector<int>{0, 255, 0})) << p.first << ", " << p.second;
    }
  }
}

}  // namespace

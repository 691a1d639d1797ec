// Pages at the edges of geometry (singular matrices, coordinates far past the device, tiny
// glyphs far from their origins, long runs of tiny glyphs) drawn by lectio-render and judged
// against mutool draw and ghostscript at the same resolution.
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "reader/tests/ReaderFixtures.h"

namespace {

namespace fs = std::filesystem;

const char kFont[] = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

enum Judges { kMutool = 1, kGhostscript = 2, kBoth = 3 };

struct Drawn {
  int differsFromMutool = 0, differsFromGhostscript = 0;
  double ink = 0, inkMutool = 0, inkGhostscript = 0;
  int dark = 0;
};

// How far a picture file lies below white, in whole pixels.
double Ink(const fs::path& png) {
  const kel_test::CommandResult r = kel_test::RunCommand(
      "convert " + png.string() + " -background white -alpha remove -colorspace gray "
      "-format '%[fx:(1-mean)*w*h]' info: 2>&1");
  return std::atof(r.output.c_str());
}

// Pixels darker than mid grey in a picture file.
int DarkPixels(const fs::path& png) {
  const kel_test::CommandResult r = kel_test::RunCommand(
      "convert " + png.string() + " -background white -alpha remove -colorspace gray "
      "-threshold 50% -negate -format '%[fx:mean*w*h]' info: 2>&1");
  return int(std::atof(r.output.c_str()) + 0.5);
}

// Pixels of one picture more than 10 % off the other's (the metric of the render tests).
int Differing(const fs::path& a, const fs::path& b) {
  const kel_test::CommandResult r = kel_test::RunCommand(
      "compare -metric AE -fuzz 10% " + a.string() + " " + b.string() + " null: 2>&1");
  return std::atoi(r.output.c_str());
}

// The page drawn by lectio-render and by the judges asked, at `dpi`.
Drawn Draw(const fs::path& folder, const std::string& pdf, int dpi, int judges) {
  const fs::path file = folder / "edge.pdf", ours = folder / "ours.png",
                 flat = folder / "flat.png", mutool = folder / "mutool.png",
                 gs = folder / "gs.png";
  for (const fs::path& p : {ours, flat, mutool, gs}) fs::remove(p);
  readertest::writeFile(file, pdf);
  const std::string r = std::to_string(dpi);
  readertest::run(std::string(LECTIO_RENDER_PROGRAM) + " " + file.string() + " 1 " + r + " " +
                  ours.string());
  readertest::run("convert " + ours.string() + " -background white -alpha remove " +
                  flat.string());
  Drawn d;
  d.ink = Ink(flat);
  d.dark = DarkPixels(flat);
  if (judges & kMutool) {
    readertest::run("mutool draw -q -r " + r + " -A 8 -o " + mutool.string() + " " +
                    file.string() + " 1 2>/dev/null");
    d.differsFromMutool = Differing(flat, mutool);
    d.inkMutool = Ink(mutool);
  }
  if (judges & kGhostscript) {
    readertest::run("gs -q -dSAFER -dTextAlphaBits=4 -dGraphicsAlphaBits=4 -sDEVICE=png16m -r" +
                    r + " -o " + gs.string() + " " + file.string() + " 2>/dev/null");
    d.differsFromGhostscript = Differing(flat, gs);
    d.inkGhostscript = Ink(gs);
  }
  return d;
}

struct Case {
  const char* name;
  std::string content;
  int judges = kBoth;
  int dpi = 72;
  std::vector<std::string> extra = {};
  std::string resources = kFont;
};

void ExpectJudgesAgree(const std::vector<Case>& cases, int limit) {
  kel_test::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d =
        Draw(dir.Path(), readertest::squarePage(c.content, c.resources, c.extra), c.dpi, c.judges);
    EXPECT_LT(d.differsFromMutool, limit) << "ink " << d.ink << ", mutool " << d.inkMutool;
    EXPECT_LT(d.differsFromGhostscript, limit) << "ink " << d.ink << ", gs " << d.inkGhostscript;
  }
}

const std::string kBlackSquare = "BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 00000000> EI";

// Whatever is drawn under a singular matrix (all zeros, rank one) paints nothing, also
// after a drawing under another matrix and inside a form whose matrix is zero; a clip set
// under one is gone after Q. Judged by mutool, which paints nothing there; ghostscript
// paints a rank-one fill as a hairline along its line, and mutool paints some shadings
// under such matrices where ghostscript does not: shadings are judged by ghostscript.
TEST(RenderEdgesAgainstPeers, NothingIsPaintedUnderASingularMatrix) {
  const std::string before = "q 1 0 0 1 60 60 cm 0 0 1 rg 0 0 10 10 re f Q 0 g ";
  const std::string shading =
      "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.2] /N 1 >> /Extend [true "
      "true] >> >> ";
  std::vector<Case> cases;
  for (const char* m : {"0 0 0 0 0 0", "1 0 0 0 0 0", "1 1 1 1 0 0", "0 0 0 0 50 50",
                        "2 4 1 2 10 10"}) {
    const std::string cm = std::string("q ") + m + " cm ";
    cases.push_back({"fill", before + cm + "0 0 120 120 re f Q", kMutool});
    cases.push_back({"stroke", before + cm + "10 w 10 10 100 100 re S Q", kMutool});
    cases.push_back({"text", before + cm + "BT /F1 60 Tf 10 40 Td (HH) Tj ET Q", kMutool});
    cases.push_back({"picture", before + cm + "120 0 0 120 0 0 cm " + kBlackSquare + " Q",
                     kMutool});
    cases.push_back({"shading", before + cm + "/Sh0 sh Q", kGhostscript, 72, {},
                     std::string(kFont) + " " + shading});
    cases.push_back({"clip, gone after Q",
                     before + cm + "0 0 1 1 re W n 0 0 200 200 re f Q 20 20 50 50 re f",
                     kMutool});
  }
  cases.push_back({"form with a zero matrix", "q 0 0 1 rg 10 10 20 20 re f Q /Fm0 Do", kBoth, 72,
                   {readertest::streamObject(
                       "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [0 0 0 0 0 0]",
                       "0 0 120 120 re f")},
                   std::string(kFont) + " /XObject << /Fm0 5 0 R >>"});
  ExpectJudgesAgree(cases, 30);
}

// Shapes, clips, strokes and pictures reaching from 1e5 device pixels to past 2^31 cover
// what they cover, at 72 dpi and at 576 (where the page is whole pixels: at 600 mutool
// rounds the page's last row differently). Judged by both peers where they agree; by mutool
// where ghostscript leaves a picture stretched over 3e7 points out and strokes wide
// diagonals a little differently; by ghostscript where mutool refuses a page.
TEST(RenderEdgesAgainstPeers, GeometryFarPastTheDeviceDrawsWhereItShows) {
  const std::vector<Case> cases = {
      {"clip reaching 3e7 pt", "0 0 30000000 30000000 re W n 0 0 200 200 re f"},
      {"page-covering fill of 1e7 pt", "-10000000 -10000000 20000000 20000000 re f"},
      {"triangle of 1e7 pt", "100 100 m 10000000 100 l 100 10000000 l f"},
      {"4-segment triangle reaching 100,000 px", "0 0 m 200 0 l -99800 100000 l h f"},
      {"picture scaled to 3e7 pt",
       "q 30000000 0 0 30000000 -15000000 -15000000 cm "
       "BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID FF00FFFF> EI Q",
       kMutool},
      {"image mask scaled to 3e7 pt",
       "q 30000000 0 0 30000000 -15000000 -15000000 cm "
       "BI /W 2 /H 2 /IM true /BPC 1 /F /AHx ID 4000> EI Q"},
      {"wide line far off", "40 w -1000000 -1000000 m 1000000 1000000 l S", kMutool},
      {"dashed line far off", "10 w [10 10] 0 d -1000005 100 m 1000000 100 l S", kMutool},
      {"curve far off", "5 w -1000000 0 m 300 1000000 300 -1000000 1000000 100 c S", kMutool},
      {"clip of 1.2e6 pt at 576 dpi", "0 0 1200000 1200000 re W n 0 0 100 100 re f", kBoth, 576},
      {"triangle of 1e6 pt at 288 dpi", "0 0 m 200 0 l -999800 1000000 l h f", kGhostscript,
       288},
      {"past 2^31 at 576 dpi", "0 0 m 200 0 l -299999800.0 300000000.0 l h f", kBoth, 576},
  };
  ExpectJudgesAgree(cases, 40);
}

// Tiny glyphs (under 8 pixels to the em) whose ink lies far from their origin draw.
TEST(RenderEdgesAgainstPeers, TinyGlyphsWithInkFarFromTheirOriginDraw) {
  // Apostrophes, carets and degree signs: ink only well above the baseline.
  const std::string far = " Tm ('^\\260'^\\260) Tj ET";
  const std::vector<Case> cases = {
      {"skewed [6 0 200 6]", "BT /F1 1 Tf 6 0 200 6 10 100" + far},
      {"stretched [0.6 0 0 100]", "BT /F1 1 Tf 0.6 0 0 100 100 40" + far},
      {"mirrored and skewed", "BT /F1 1 Tf -6 0 -150 6 190 60" + far},
      {"skewed, upside down", "BT /F1 1 Tf 4 0 120 -4 20 150" + far},
  };
  kel_test::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = Draw(dir.Path(), readertest::squarePage(c.content, c.resources), 72, kBoth);
    // mutool 1.21 and ghostscript 10 draw each with 1.6 to 7.4 pixels' worth of ink; ours
    // fills small glyphs from their outlines with a fine tolerance and comes out darker on
    // such thin strokes (up to 1.6 times the darker peer).
    EXPECT_GT(std::min(d.inkMutool, d.inkGhostscript), 1.5);
    EXPECT_GT(d.ink, 0.7 * std::min(d.inkMutool, d.inkGhostscript));
    EXPECT_LT(d.ink, 2 * std::max(d.inkMutool, d.inkGhostscript));
  }
}

// One Tj of 11,750 tiny glyphs reaching 42,000 pixels, and a column of 6,000 one-glyph lines
// running off the page, draw the part on the page.
TEST(RenderEdgesAgainstPeers, LongRunsOfTinyGlyphsDrawThePartOnThePage) {
  const std::string line = "BT /F1 6 Tf -21000 100 Td (" + std::string(11750, 'H') + ") Tj ET";
  std::string column = "BT /F1 6 Tf 100 18000 Td ";
  for (int i = 0; i < 6000; ++i) column += "(H) Tj 0 -6 Td ";
  column += "ET";
  const std::vector<Case> cases = {{"line", line}, {"column", column}};
  kel_test::TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Drawn d = Draw(dir.Path(), readertest::squarePage(c.content, c.resources), 72, kBoth);
    // mutool 1.21 and ghostscript 10 draw the part on the page with 100 to 300 pixels' worth
    // of ink.
    EXPECT_GT(d.inkMutool, 50);
    EXPECT_NEAR(d.ink, d.inkMutool, d.inkMutool / 5) << "gs " << d.inkGhostscript;
  }
}

}  // namespace

namespace {

// An extended axial shading under a matrix scaling by 1e-9 or 1e-6 (invertible, however
// small its determinant), or stretching one way by 1e-9 and the other by 1e9, is a step from
// its first colour to its last across the axis's line: ghostscript paints it so, and mutool
// too where the step lies near the page's left edge (elsewhere it paints none of it). Turned,
// the step runs across the other axis. The step lies inside one pixel, which a peer paints by
// its centre and ours antialiased: one row or column may differ. Painting nothing, or one
// colour everywhere, differs by the whole page.
TEST(RenderEdgesAgainstPeers, ShadingsUnderTinyMatricesPaintTheirStep) {
  const std::string shading =
      std::string(kFont) +
      " /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] "
      "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.8] /N 1 >> /Extend [true "
      "true] >> >> ";
  ExpectJudgesAgree(
      {
          {"1e-9 near the left edge", "q 0.000000001 0 0 0.000000001 1.36 3.073 cm /Sh0 sh Q",
           kBoth, 72, {}, shading},
          {"1e-9", "q 0.000000001 0 0 0.000000001 30 3 cm /Sh0 sh Q", kGhostscript, 72, {},
           shading},
          {"1e-6", "q 0.000001 0 0 0.000001 90 8.2 cm /Sh0 sh Q", kGhostscript, 72, {}, shading},
          {"1e-9 turned", "q 0 0.000000001 -0.000000001 0 50 70 cm /Sh0 sh Q", kGhostscript, 72,
           {}, shading},
          {"1e-9 by 1e9", "q 0.000000001 0 0 1000000000 40 0 cm /Sh0 sh Q", kGhostscript, 72,
           {}, shading},
      },
      250);
  ExpectJudgesAgree({{"1e-9 at 300 dpi", "q 0.000000001 0 0 0.000000001 36 3 cm /Sh0 sh Q",
                      kGhostscript, 300, {}, shading}},
                    900);
}

}  // namespace

// Pages at the edges of geometry and of the features that combine on them (singular
// matrices, coordinates far past the device, tiny glyphs far from their origins, long runs of
// tiny glyphs, strokes far off the page, pattern-filled text in every mode, Type 3 text under
// horizontal scaling, shadings without an axis, user units and pages of no whole pixels,
// hugely enlarged interpolated pictures, content streams of a wrong Length) drawn by
// lectio-render and judged against mutool draw and ghostscript at the same resolution.
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>
#include <lectio/Lectio.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/tests/DocumentTestSupport.h"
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
  // At 288 dpi the page is whole pixels: at 300 ghostscript rounds its 833.3 pixels down,
  // where ours (and mutool) keep the last row and column it covers in part.
  ExpectJudgesAgree({{"1e-9 at 288 dpi",
                      "q 0.000000001 0 0 0.000000001 36 3 cm /Sh0 sh Q",
                      kGhostscript,
                      288,
                      {},
                      shading}},
                    900);
}

// The page's content stream with its Length set to `length`, written with as many digits as
// before so that the file's offsets stay right.
std::string WithContentLength(std::string pdf, int length) {
  const size_t at = pdf.find("/Length ") + 8;
  const size_t digits = pdf.find_first_not_of("0123456789", at) - at;
  std::string text = std::to_string(length);
  EXPECT_LE(text.size(), digits);
  text.insert(0, digits - text.size(), '0');
  return pdf.replace(at, digits, text);
}

// A content stream whose Length is wrong is read to its "endstream", as both peers (and
// qpdf's recovery) read it: one too long runs into the next object, a stream drawing a red
// square the page never uses; one too short would leave the blue square's fill out.
TEST(RenderEdgesAgainstPeers, AContentStreamIsReadToItsEndstreamWhateverItsLength) {
  const std::string content = "0 0 1 rg 20 20 60 60 re f" + std::string(80, ' ');
  const std::string pdf = readertest::squarePage(
      content, "",
      {readertest::streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                                "1 0 0 rg 100 100 80 80 re f")});
  const int length = int(content.size());
  kel_test::TempFolder dir;
  for (const int wrong : {length + 300, length + 20, 20, 1}) {
    SCOPED_TRACE(wrong);
    const Drawn d = Draw(dir.Path(), WithContentLength(pdf, wrong), 72, kBoth);
    EXPECT_LT(d.differsFromMutool, 40) << "ink " << d.ink << ", mutool " << d.inkMutool;
    EXPECT_LT(d.differsFromGhostscript, 40) << "ink " << d.ink << ", gs " << d.inkGhostscript;
    EXPECT_GT(d.inkMutool, 3000);  // the blue square
  }
}

// A one-colour tiling pattern (so that where the peers lay its cells does not show) and a bold
// face, for text filled with a pattern.
const std::string kPatternText =
    "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> "
    "/Pattern << /P0 5 0 R >>";
const std::string kRedCells = readertest::streamObject(
    "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 "
    "/Resources << >>",
    "1 0 0 rg 0 0 8 8 re f");

// Text filled with a pattern in the clip modes clips what follows to its glyphs (the page
// was painted with the pattern when the clip was lost), and a stroke over a pattern fill is
// drawn whole over it (in modes 2 and 6 the fill covered the inner half of the stroke).
// Judged where glyph edges leave the peers some hundreds of pixels apart: strokes by mutool
// (ghostscript strokes glyphs wider), the clip by both.
TEST(RenderEdgesAgainstPeers, PatternFilledTextClipsAndIsStrokedAsItsModeSays) {
  std::vector<Case> cases;
  for (const int mode : {0, 2, 4, 6}) {
    // One string, and two in one text object (each string's fill must leave the glyphs the
    // object gathered before for its clip).
    for (const char* show : {"(HW) Tj", "[(H) -200 (W)] TJ"}) {
      std::string content = "q /Pattern cs /P0 scn 0 G 4 w BT " + std::to_string(mode) +
                            " Tr /F1 80 Tf 10 70 Td " + show + " ET";
      if (mode >= 4) content += " 0 0.6 0 rg 0 0 200 200 re f";  // through the clip
      cases.push_back({mode & 2 ? "stroked" : "filled",
                       content + " Q",
                       mode & 2 ? kMutool : kBoth,
                       72,
                       {kRedCells},
                       kPatternText});
    }
  }
  ExpectJudgesAgree(cases, 1200);
}

// Stroked text keeps the pen of user space under a text matrix that stretches or shears the
// glyphs (the pen was stretched with them: stems half as wide again under Tz 150), as mutool
// draws it (ghostscript's pen differs by more than ours from mutool's).
TEST(RenderEdgesAgainstPeers, StrokedTextKeepsThePenOfUserSpaceUnderTheTextMatrix) {
  const std::string text = "0 g 4 w BT /F1 70 Tf 1 Tr ";
  ExpectJudgesAgree({{"Tz 150", text + "150 Tz 10 60 Td (VWM) Tj ET", kMutool}}, 600);
  ExpectJudgesAgree({{"Tz 60", "0 g 8 w BT /F1 70 Tf 1 Tr 60 Tz 10 60 Td (VWM) Tj ET", kMutool}},
                    450);
  ExpectJudgesAgree({{"sheared", text + "1 0 0.8 1 10 60 Tm (VWM) Tj ET", kMutool}}, 1600);
}

// Text stroked with a pattern shows the pattern in its strokes (they were drawn black): in
// a tiling and a shading pattern, over a fill in a colour or a pattern, clipping what
// follows, and after a path was painted. Judged by mutool (ghostscript strokes glyphs wider).
TEST(RenderEdgesAgainstPeers, TextStrokedWithAPatternShowsThePatternInItsStrokes) {
  const std::string resources =
      "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> /Pattern "
      "<< /P0 5 0 R /P1 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
      "/Coords [0 0 200 200] /Extend [true true] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>";
  const std::string text = " 6 w BT /F1 80 Tf 10 70 Td (HW) Tj ET";
  std::vector<Case> cases;
  for (const char* pattern : {"/P0", "/P1"}) {
    const std::string stroke = std::string("q /Pattern CS ") + pattern + " SCN 0 0.6 0 rg ";
    cases.push_back({"mode 1", stroke + "1 Tr" + text + " Q", kMutool, 72, {kRedCells}, resources});
    cases.push_back({"mode 2", stroke + "2 Tr" + text + " Q", kMutool, 72, {kRedCells}, resources});
    cases.push_back({"mode 6 in two patterns, then painted through",
                     stroke + "/Pattern cs /P0 scn 6 Tr" + text + " 0 0 1 rg 0 0 200 200 re f Q",
                     kMutool,
                     72,
                     {kRedCells},
                     resources});
    cases.push_back({"after a path",
                     "0 0 1 rg 0 0 30 30 re f " + stroke + "1 Tr" + text + " Q",
                     kMutool,
                     72,
                     {kRedCells},
                     resources});
  }
  ExpectJudgesAgree(cases, 1200);
}

// Uncoloured Type 3 glyphs while the fill colour is a pattern: shown in mode 5 (stroke and
// clip) they give their shapes to the clip, which lets what follows through (the glyphs' own
// fills painted the pattern and gave the clip nothing, so the page was painted over), as
// mutool draws them (ghostscript paints the glyphs' fills in the pattern there, and in mode 1
// the peers disagree on their colour); filled with the pattern, glyphs without a shape (a
// space) paint nothing, as both peers draw them (the pattern filled the text's box), and in
// a clip mode they clip all away (what followed was painted unclipped).
TEST(RenderEdgesAgainstPeers, Type3GlyphsInPatternColoursPaintOnlyTheirShapes) {
  const std::string resources =
      "/Pattern << /P0 5 0 R >> /Font << /T3 << /Type /Font /Subtype /Type3 /FontBBox "
      "[0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R /b 7 0 R >> "
      "/Encoding << /Type /Encoding /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
      "/Widths [1100 500] /Resources << >> >> >>";
  const std::vector<std::string> glyphs = {
      kRedCells, readertest::streamObject("", "1000 0 0 0 1000 1000 d1 100 100 800 800 re f"),
      readertest::streamObject("", "500 0 0 0 0 0 d1")};
  ExpectJudgesAgree(
      {
          {"mode 5",
           "q /Pattern cs /P0 scn 0 0 1 RG 3 w BT /T3 50 Tf 5 Tr 20 80 Td (aaa) Tj ET "
           "0 0.6 0 rg 0 0 200 200 re f Q",
           kMutool, 72, glyphs, resources},
          {"glyphs without a shape", "/Pattern cs /P0 scn BT /T3 80 Tf 10 70 Td (bb) Tj ET", kBoth,
           72, glyphs, resources},
          {"after glyphs with one",
           "/Pattern cs /P0 scn BT /T3 60 Tf 10 70 Td [(a) -300 (bb)] TJ ET", kBoth, 72, glyphs,
           resources},
          // A text object in a clip mode whose glyphs have no shape clips all away.
          {"glyphs without a shape in mode 7",
           "q BT /T3 80 Tf 7 Tr 10 70 Td (bb) Tj ET 0 0.6 0 rg 0 0 200 200 re f Q", kBoth, 72,
           glyphs, resources},
          {"in mode 6, in patterns",
           "q /Pattern cs /P0 scn /Pattern CS /P0 SCN BT /T3 80 Tf 6 Tr 10 70 Td (bb) Tj ET "
           "0 0.6 0 rg 0 0 200 200 re f Q",
           kBoth, 72, glyphs, resources},
      },
      300);
}

// A Type 3 font under horizontal scaling in a turned, sheared or mirrored text matrix: the
// glyphs are narrowed along their line, as both peers draw them.
TEST(RenderEdgesAgainstPeers, Type3TextScalesAlongItsLine) {
  const std::string font =
      "/Font << /T3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
      "[0.001 0 0 0.001 0 0] /CharProcs << /a 5 0 R >> /Encoding << /Type /Encoding "
      "/Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [1200] /Resources << >> >> >>";
  const std::string square =
      readertest::streamObject("", "0 0 0 0 1000 1000 d1 0 0 1000 300 re f 0 0 300 1000 re f");
  std::vector<Case> cases;
  for (const char* tm : {"0.7071 0.7071 -0.7071 0.7071 100 20", "1 0 0.6 1 20 60",
                         "0 1 -1 0 150 20", "-1 0 0 1 180 60"})
    cases.push_back({tm,
                     std::string("BT /T3 40 Tf 50 Tz ") + tm + " Tm (aaa) Tj ET",
                     kBoth,
                     72,
                     {square},
                     font});
  // Ghostscript's glyph edges lie up to 200 pixels from mutool's when turned.
  ExpectJudgesAgree(cases, 300);
}

// An axial shading whose two points coincide has no axis: it paints nothing, whatever it
// extends, as both peers draw it (ours filled the page with its middle colour).
TEST(RenderEdgesAgainstPeers, AnAxialShadingWithoutAnAxisPaintsNothing) {
  std::vector<Case> cases;
  for (const char* extend : {"true true", "true false", "false true", "false false"}) {
    const std::string shading =
        std::string(
            "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords "
            "[100 100 100 100] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] "
            "/C1 [0 0 1] /N 1 >> /Extend [") +
        extend +
        "] >> >> /Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 "
        "/ColorSpace /DeviceRGB /Coords [50 50 50 50] /Function << /FunctionType 2 "
        "/Domain [0 1] /C0 [1 1 0] /C1 [0 1 1] /N 1 >> /Extend [" +
        extend + "] >> >> >>";
    cases.push_back({extend, "0 g 90 90 20 20 re f /Sh0 sh", kBoth, 72, {}, shading});
    cases.push_back(
        {"as a pattern", "/Pattern cs /P0 scn 20 20 160 160 re f", kBoth, 72, {}, shading});
  }
  ExpectJudgesAgree(cases, 40);
}

// A radial shading whose start circle touches its end circle from inside paints only the
// larger circle's side of the line both touch (ours painted the far side with the colour of
// the extended end), drawn directly and as a pattern, when its coordinates are not exact in
// binary. Drawn directly, judged by ghostscript (mutool's colours stray a little more).
TEST(RenderEdgesAgainstPeers, RadialShadingsOfTouchingCirclesPaintTheirSideOnly) {
  std::vector<Case> cases;
  for (const char* circles : {"45.239 27.638 10 65.239 27.638 30] /Extend [false true",
                              "65.239 27.638 30 45.239 27.638 10] /Extend [true false",
                              "45.239 27.638 10 65.239 27.638 30] /Extend [true true"}) {
    const std::string shading =
        std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [") + circles +
        "] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>";
    const std::string resources = "/Shading << /Sh0 " + shading +
                                  " >> /Pattern << /P0 << /PatternType 2 /Shading " + shading +
                                  " >> >>";
    cases.push_back({circles, "/Sh0 sh", kGhostscript, 72, {}, resources});
    cases.push_back(
        {"as a pattern", "/Pattern cs /P0 scn 10 10 80 80 re f", kBoth, 72, {}, resources});
  }
  ExpectJudgesAgree(cases, 400);
}

// The width x height of a picture file, as ImageMagick reads it.
std::string PictureSize(const fs::path& png) {
  return kel_test::RunCommand("identify -format '%wx%h' " + png.string() + " 2>&1").output;
}

// A page of `width` x `height` points with page entries `extra`: stripes of 8 points, black
// and grey, from the bottom up, and a blue square at its top left corner.
std::string StripedPage(const std::string& width, const std::string& height,
                        const std::string& extra) {
  std::string content = "0 0 1 rg 0 " + height + " 10 -10 re f ";
  for (int i = 0; i < 16; ++i)
    content += std::string(i % 2 ? "0.7" : "0") + " g 0 " + std::to_string(8 * i) + " " + width +
               " 8 re f ";
  return doctest::buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + width + " " + height +
                                "] " + extra + " /Contents 4 0 R >>",
                            readertest::streamObject("", content)});
}

// A page's size in pixels and its drawing at `dpi`, each against mutool's.
void ExpectSizeAndPixelsOfMutool(const std::string& pdf, int dpi, int limit) {
  kel_test::TempFolder dir;
  const Drawn d = Draw(dir.Path(), pdf, dpi, kMutool);
  EXPECT_EQ(PictureSize(dir / "flat.png"), PictureSize(dir / "mutool.png"));
  EXPECT_LT(d.differsFromMutool, limit) << "ink " << d.ink << ", mutool " << d.inkMutool;
}

// /UserUnit sizes the page's unit: a 100 x 50 page at 2 is 200 x 100 points (70.56 x 35.28
// mm), reported so and drawn so, as both peers draw it; a unit below 1 too.
TEST(RenderEdgesAgainstPeers, AUserUnitSizesThePage) {
  const struct {
    const char* unit;
    double widthMm;
  } cases[] = {{"2", 70.56}, {"0.5", 17.64}, {"3.25", 114.66}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unit);
    std::string pdf = StripedPage("100", "50", std::string("/UserUnit ") + c.unit);
    Lectio::CLectio reader(nullptr);
    ASSERT_TRUE(
        reader.LoadFromMemory(reinterpret_cast<unsigned char*>(pdf.data()), unsigned(pdf.size())));
    double width = 0, height = 0, dpiX = 0, dpiY = 0;
    reader.GetPageInfo(0, &width, &height, &dpiX, &dpiY);
    EXPECT_NEAR(width / dpiX * 25.4, c.widthMm, 0.01);
    EXPECT_NEAR(height / dpiY * 25.4, c.widthMm / 2, 0.01);
    reader.Close();
    ExpectSizeAndPixelsOfMutool(pdf, 72, 40);
  }
}

// A page whose size is no whole number of pixels keeps its scale: 8-point stripes stay 8
// points apart and the last row or column is left in part, as mutool draws it (the page was
// stretched over the rounded picture).
TEST(RenderEdgesAgainstPeers, APageOfNoWholePixelsKeepsItsScale) {
  for (const int dpi : {72, 96, 150, 300})
    for (const auto& size :
         {std::pair{"40", "40.5"}, std::pair{"40.5", "40"}, std::pair{"57.77", "63.1"}}) {
      SCOPED_TRACE(std::to_string(dpi) + " dpi, " + size.first + " x " + size.second);
      ExpectSizeAndPixelsOfMutool(StripedPage(size.first, size.second, ""), dpi, 20);
    }
}

// Strokes past the guard box: a dashed path whose curve runs 10,000 to 40,000 pixels off the
// page keeps its dashes where its length puts them back on the page (the curve was measured
// 5 % long), and a 12,000-point pen on a line 5,000 points off the page paints the page.
TEST(RenderEdgesAgainstPeers, StrokesFarOffThePageKeepTheirDashesAndTheirReach) {
  ExpectJudgesAgree(
      {
          // Each dash's partly covered end pixels differ (the peers measure the curve a
          // quarter pixel shorter, mod 10, and ghostscript draws the ends wider).
          {"dashes after a far curve",
           "2 w [6 4] 0 d 0 0 1 RG 10 100 m -10000 100 l -40000 20000 -40000 3000 -10000 110 c "
           "10 110 l 190 110 l S",
           kMutool},
          {"a wide pen off the page", "12000 w 0 0 1 RG -5000 -1000 m -5000 1200 l S"},
          {"a wide dashed pen off the page",
           "12000 w [24000 100] 0 d 0 0 1 RG -5000 -1000 m -5000 1200 l S"},
      },
      200);
}

// A dashed curve under a pen far wider than its bend paints what the peers paint: the whole
// page where one dash runs all along it or dashes end inside it, a wedge or a band where the
// pen's ends cross the page (the curve was cut into short lines whose outline wound back on
// itself: a sliver or the whole page). The peers draw the long slanted edges a little apart.
TEST(RenderEdgesAgainstPeers, DashedCurvesUnderPensWiderThanTheirBendKeepTheirShape) {
  const std::string curve = "0 0 1 RG 100 -10 m 50 -1000 300 -1000 150 -20 c S";
  ExpectJudgesAgree(
      {
          {"one dash all along", "3000 w [100000 10] 0 d " + curve},
          {"dashes ending inside", "3000 w [400 200] 0 d " + curve},
          {"a wedge",
           "2 0 0 2 0 0 cm 20712.582 w [41425.164 20712.582] 31194.827 d 1 j 0 0 1 RG "
           "-10 94.589 m -2128.927 -2128.927 3193.391 2128.927 110 5.068 c S"},
          {"a band",
           "2 0 0 2 0 0 cm 31450.203 w [15725.102 31450.203] 1853.005 d 2 j 0 0 1 RG "
           "-10 32.405 m -918.617 918.617 1377.925 -918.617 110 53.901 c S"},
      },
      500);
}

// An interpolated picture enlarged past 256 pixels a sample is blended between its samples'
// centres, as the peers draw it (it was drawn as flat samples), upright and turned. Judged by
// both peers where they agree; by mutool where ghostscript blends otherwise (at 300 pixels a
// sample) or not at all (turned).
TEST(RenderEdgesAgainstPeers, InterpolatedPicturesEnlargedHugelyStayBlended) {
  const std::string picture =
      "BI /W 3 /H 3 /CS /RGB /BPC 8 /I true /F /AHx ID "
      "FF000000FF000000FFFFFF00FF00FF00FFFF000000FF00FF8080C0> EI";
  ExpectJudgesAgree(
      {
          {"600 a sample", "q 1800 0 0 1800 -800 -1250 cm " + picture + " Q"},
          {"300 a sample", "q 900 0 0 900 -350 -350 cm " + picture + " Q", kMutool},
          {"turned, 1,200 a sample", "q 848.5 848.5 -848.5 848.5 100 -1100 cm " + picture + " Q",
           kMutool},
      },
      200);
}

}  // namespace

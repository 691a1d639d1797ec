/*
 * Drives CPdfRenderer's path, pen, clip and transform calls in millimetres with y down and checks
 * the page text they leave in the PDF, in points with y up. A test usually makes a page, builds a
 * path, paints it with DrawPath and then saves; a clip is a path built between BeginCommand and
 * EndCommand. The helpers read the saved text line by line, one operator to a line, so whole
 * strings pin the order of operators and counts pin their number. Where text alone cannot show the
 * effect, the saved file is drawn to pixels or given to qpdf or mutool. The last test measures how
 * cost grows with the drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "RendererFixture.h"
#include <kel_test/CostGrowth.h>
#include "scribo/PdfRenderer.h"

using ScriboTest::RendererFixture;

namespace {

// Points per millimetre: 72 points to an inch of 25.4 mm, so 10 mm is 28.34646 points.
constexpr double k = 72 / 25.4;

// Compares whole lines, case included, so it suits operators without operands: counting "q" takes
// in neither "Q" nor a line that merely ends in q.
size_t Count(const std::string& text, const std::string& line) {
  size_t count = 0;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) count += l == line;
  return count;
}

// Counts lines that end in a space and `op`, so "m" does not match a "cm" line. An operator alone
// on its line has no such space and is not counted; Count serves for those. The size test comes
// first because the unsigned subtraction after it would wrap on a shorter line.
size_t CountOperator(const std::string& text, const std::string& op) {
  size_t count = 0;
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    count += l.size() > op.size() && l.compare(l.size() - op.size() - 1, op.size() + 1,
                                               " " + op) == 0;
  }
  return count;
}

// Reading stops at the first word that is not a number, which is the operator: "1 0 0 RG" gives
// three numbers. An empty line gives an empty vector.
std::vector<double> Numbers(const std::string& line) {
  std::vector<double> out;
  std::istringstream in(line);
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// The operand line of the first `op`.
std::string LineOf(const std::string& text, const std::string& op) {
  // The match is the one CountOperator makes. Without a match the result is empty, so Numbers of
  // it is empty too and a size check catches the missing operator.
  std::istringstream lines(text);
  for (std::string l; std::getline(lines, l);) {
    if (l.size() > op.size() && l.compare(l.size() - op.size() - 1, op.size() + 1, " " + op) == 0)
      return l;
  }
  return std::string();
}

// Three corners and a close: a right triangle with legs of 10 mm. On a page 297 mm high (10, 10)
// becomes 28.34646 813.54331, since (297 - 10) * 72 / 25.4 = 813.54331. It appends to the current
// path and starts no new one, so callers that repeat it call PathCommandEnd in between.
void Square(CPdfRenderer& r) {
  r.PathCommandMoveTo(10, 10);
  r.PathCommandLineTo(20, 10);
  r.PathCommandLineTo(20, 20);
  r.PathCommandClose();
}

}  // namespace

// The lowest flag bit asks for a stroke, 0x100 for a nonzero fill and 0x200 for an even-odd fill;
// 0x201 is thus an even-odd fill with a stroke, B*. With no bit set the path is still written, but
// ended by n.
TEST(PdfRendererPath, PaintingIsBracketedAndPicksItsOperator) {
  const struct {
    long flags;
    const char* op;
  } rows[] = {{0x101, "B"}, {0x201, "B*"}, {0x1, "S"}, {0x100, "f"}, {0x200, "f*"}, {0, "n"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.op);
    RendererFixture f;
    ASSERT_EQ(f.renderer.NewPage(), 0);
    Square(f.renderer);
    ASSERT_EQ(f.renderer.DrawPath(row.flags), 0);
    const std::string contents = f.SavedContents();
    const std::string path = "28.34646 813.54331 m\n56.69291 813.54331 l\n"
                             "56.69291 785.19685 l\nh\n";
    // The Q straight after the painting operator shows that the state set for this path ends with
    // it.
    EXPECT_NE(contents.find(path + row.op + "\nQ\n"), std::string::npos) << contents;
    // rfind from position 0 can match at the start alone, so this is a test of the prefix.
    EXPECT_EQ(contents.rfind("--- page\nq\n", 0), 0u) << contents;
    // Each colour is written just when its half of the painting is asked for: RG for the stroke,
    // rg for the fill.
    EXPECT_EQ(CountOperator(contents, "RG"), (row.flags & 1) ? 1u : 0u);
    EXPECT_EQ(CountOperator(contents, "rg"), (row.flags & 0x300) ? 1u : 0u);
  }
  RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  Square(f.renderer);
  f.renderer.DrawPath(0);
  // Compared whole, to show that a path that paints nothing sets no colour, width or other state
  // between q and its first move.
  EXPECT_EQ(f.SavedContents(), "--- page\nq\n28.34646 813.54331 m\n56.69291 813.54331 l\n"
                               "56.69291 785.19685 l\nh\nn\nQ\n");
}

TEST(PdfRendererPath, PenBecomesStrokeState) {
  RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  // Red is the low byte of a colour, so 0x0000FF is written as 1 0 0 RG.
  f.renderer.put_PenColor(0x0000FF);
  // One inch, hence a width of 72 points.
  f.renderer.put_PenSize(25.4);
  f.renderer.put_PenLineStartCap(0);
  f.renderer.put_PenLineJoin(0);
  f.renderer.put_PenMiterLimit(4);  // a ratio of lengths, as every renderer takes it
  Square(f.renderer);
  f.renderer.DrawPath(c_nStroke);
  const std::string contents = f.SavedContents();
  EXPECT_EQ(LineOf(contents, "RG"), "1 0 0 RG");
  EXPECT_EQ(LineOf(contents, "w"), "72 w");
  EXPECT_EQ(LineOf(contents, "J"), "0 J");
  EXPECT_EQ(LineOf(contents, "j"), "0 j");
  EXPECT_EQ(LineOf(contents, "M"), "4 M");
}

// A miter limit nobody set (the reader sends none) is PDF's own, 10: a sharp star keeps its
// points, where 1 cut every miter join off (mutool draws the tips).
TEST(PdfRendererPath, AMiterLimitNobodySetKeepsTheSharpJoins) {
  // 0 stands for never calling put_PenMiterLimit; 10 sets the same limit explicitly, and both must
  // show the tip.
  for (const double limit : {0.0, 10.0}) {
    SCOPED_TRACE(limit);
    RendererFixture f;
    ASSERT_EQ(f.renderer.NewPage(), 0);
    f.renderer.put_Width(100);
    f.renderer.put_Height(100);
    if (limit > 0) f.renderer.put_PenMiterLimit(limit);
    f.renderer.put_PenSize(3);
    f.renderer.put_PenLineJoin(0);
    // The two lines meet at about 12.5 degrees, so the miter is 1 / sin(6.3 degrees), about 9.2
    // times the line width. That is just under a limit of 10; a limit of 4, say, would turn the
    // join into a bevel.
    f.renderer.PathCommandMoveTo(20, 80);
    f.renderer.PathCommandLineTo(50, 20);  // a tip of 2 x 14 degrees at (50, 20)
    f.renderer.PathCommandLineTo(35, 80);
    f.renderer.DrawPath(c_nStroke);
    const std::string file = f.SavedPath();
    const ScriboTest::TPicture page = ScriboTest::DrawPage(file, 1, f.folder.Path().string());
    // The miter reaches about 13 mm past the corner, up and to the right; a bevel ends at it.
    int above = 0;
    // The picture has one pixel to a point, with y down, so k turns millimetres into pixels. The
    // strip stops at 18.5 mm because a bevelled 3 mm line at the corner still reaches up to about
    // 19.3 mm.
    for (int y = int(13 * k); y < int(18.5 * k); ++y)
      for (int x = int(49 * k); x < int(53 * k); ++x) above += page.At(x, y) != "ffffff";
    EXPECT_GT(above, 4);
  }
}

// Every clip opens a q of its own inside the one before, because a PDF clip can shrink but not
// grow within one state; the reset must therefore write one Q for each clip in force.
TEST(PdfRendererPath, ClipsNestUntilTheResetClosesThemAll) {
  RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  // Mode 0 is written as W (nonzero) and mode 1 as W* (even-odd).
  for (long mode : {0L, 1L}) {
    f.renderer.BeginCommand(c_nClipType);
    f.renderer.put_ClipMode(mode);
    Square(f.renderer);
    ASSERT_EQ(f.renderer.EndCommand(c_nClipType), 0);
    // Drops the clip's path but not the clip. Otherwise the next Square would be added to it and
    // the second clip would hold the triangle twice.
    f.renderer.PathCommandEnd();
  }
  f.renderer.BeginCommand(c_nResetClipType);
  f.renderer.EndCommand(c_nResetClipType);
  // A clip left open at the end of a page is closed when the page is written.
  f.renderer.BeginCommand(c_nClipType);
  Square(f.renderer);
  f.renderer.EndCommand(c_nClipType);
  const std::string contents = f.SavedContents();
  const std::string path = "28.34646 813.54331 m\n56.69291 813.54331 l\n56.69291 785.19685 l\nh\n";
  // The third clip sets no mode and still comes out as W*: the mode 1 of the loop's last round
  // outlives the reset. The last Q comes from the save.
  EXPECT_EQ(contents, "--- page\nq\n" + path + "W\nn\nq\n" + path + "W*\nn\nQ\nQ\nq\n" + path +
                          "W*\nn\nQ\n");
}

// A save writes the page balanced without closing it: what is drawn after the save keeps the
// clip in force, in the second file as in the first (mutool draws both).
TEST(PdfRendererPath, ASaveLeavesTheClipInForceForWhatFollows) {
  RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  f.renderer.put_Width(100);
  f.renderer.put_Height(100);
  f.renderer.BeginCommand(c_nClipType);
  f.renderer.PathCommandStart();
  f.renderer.PathCommandMoveTo(40, 40);
  f.renderer.PathCommandLineTo(60, 40);
  f.renderer.PathCommandLineTo(60, 60);
  f.renderer.PathCommandLineTo(40, 60);
  f.renderer.PathCommandClose();
  ASSERT_EQ(f.renderer.EndCommand(c_nClipType), 0);
  f.renderer.PathCommandEnd();
  f.renderer.put_BrushColor1(0xFF0000);  // blue
  ScriboTest::FillRect(f.renderer, 0, 0, 100, 100);
  const std::string first = (f.folder / "first.pdf").string();
  ASSERT_EQ(f.renderer.SaveToFile(std::wstring(first.begin(), first.end())), 0);
  f.renderer.put_BrushColor1(0x0000FF);  // red
  ScriboTest::FillRect(f.renderer, 0, 0, 100, 100);
  // This file holds both fills. Red was painted last and covers the blue wherever the clip lets it
  // through.
  const std::string second = f.SavedPath();
  for (const std::string& file : {first, second}) {
    SCOPED_TRACE(file);
    const ScriboTest::TPicture picture = ScriboTest::DrawPage(file, 1, f.folder.Path().string());
    const std::string inside = file == first ? "0000ff" : "ff0000";
    EXPECT_EQ(picture.At(141, 141), inside);
    // The clip spans 40 to 60 mm, about pixels 113 to 170. (141, 141) lies inside; these four lie
    // outside it but on the page of 283 pixels, where a lost clip would show the fill.
    for (const auto& point : {std::pair<int, int>{20, 20}, {141, 100}, {100, 141}, {260, 260}})
      EXPECT_EQ(picture.At(point.first, point.second), "ffffff");
    const auto check = kel_test::RunCommand("qpdf --check " + file + " 2>&1");
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

TEST(PdfRendererPath, EveryPageIsBalancedAndFinite) {
  RendererFixture f;
  for (int page = 0; page < 2; ++page) {
    ASSERT_EQ(f.renderer.NewPage(), 0);
    // No page resets its clip, so the q it opened must be closed when the page is finished, or the
    // counts below differ.
    f.renderer.BeginCommand(c_nClipType);
    Square(f.renderer);
    f.renderer.EndCommand(c_nClipType);
    // Values that are not finite, or too large for a plain decimal, must not reach the file; the
    // zero matrix further down is singular and cannot be inverted.
    f.renderer.SetTransform(NAN, 0, 0, INFINITY, 1e308, -1e308);
    Square(f.renderer);
    f.renderer.DrawPath(0x101);
    f.renderer.SetTransform(0, 0, 0, 0, 0, 0);
    f.renderer.DrawPath(0x1);
  }
  const std::string contents = f.SavedContents();
  EXPECT_EQ(Count(contents, "q"), Count(contents, "Q")) << contents;
  EXPECT_EQ(Count(contents, "--- page"), 2u);
  // PDF numbers have no exponent form, so "e+" is as wrong in the contents as "nan".
  for (const char* bad : {"nan", "inf", "NaN", "e+"})
    EXPECT_EQ(contents.find(bad), std::string::npos) << bad << "\n" << contents;
  const auto check = kel_test::RunCommand("qpdf --check " + (f.folder / "out.pdf").string());
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

TEST(PdfRendererPath, TheTransformMapsMillimetresDownToPointsUp) {
  RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  // A turn with cosine 0.8 and sine 0.6 plus a shift: all six entries matter, so swapping the two
  // off-diagonal ones would move the point.
  const double m[6] = {0.8, 0.6, -0.6, 0.8, 30, 40};
  f.renderer.SetTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
  f.renderer.PathCommandMoveTo(15, 25);
  f.renderer.DrawPath(0);
  const std::string contents = f.SavedContents();
  const std::vector<double> cm = Numbers(LineOf(contents, "cm"));
  const std::vector<double> p = Numbers(LineOf(contents, "m"));
  ASSERT_EQ(cm.size(), 6u);
  ASSERT_EQ(p.size(), 2u);
  // Applies the written matrix to the written point, so the test does not depend on how the
  // renderer splits the work between them. (15, 25) goes to (27, 69) mm, which is 27 * k = 76.535
  // and (297 - 69) * k = 646.299 points.
  const double x = cm[0] * p[0] + cm[2] * p[1] + cm[4];
  const double y = cm[1] * p[0] + cm[3] * p[1] + cm[5];
  EXPECT_NEAR(x, (m[0] * 15 + m[2] * 25 + m[4]) * k, 1e-3);
  EXPECT_NEAR(y, (297 - (m[1] * 15 + m[3] * 25 + m[5])) * k, 1e-3);
}

TEST(PdfRendererPath, PathCommandsBuildWhatTheyAreGiven) {
  // The lengths passed on below count numbers, not points. The first pair becomes the move, each
  // further pair a line, or each further six numbers a curve: 14 = 2 + 2 * 6 gives two curves.
  // Three numbers are too few for a line and write nothing.
  double three[] = {1, 2, 3};
  double four[] = {1, 2, 3, 4};
  double eight[] = {0, 0, 1, 1, 2, 2, 3, 3};
  double fourteen[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  const struct {
    const char* name;
    void (*build)(CPdfRenderer&, double*);
    double* points;
    size_t moves, lines, curves;
  } rows[] = {
      {"lines of 3", [](CPdfRenderer& r, double* p) { r.PathCommandLinesTo(p, 3); }, three, 0, 0, 0},
      {"lines of 4", [](CPdfRenderer& r, double* p) { r.PathCommandLinesTo(p, 4); }, four, 1, 1, 0},
      {"curves of 8", [](CPdfRenderer& r, double* p) { r.PathCommandCurvesTo(p, 8); }, eight, 1, 0, 1},
      {"curves of 14",
       [](CPdfRenderer& r, double* p) { r.PathCommandCurvesTo(p, 14); }, fourteen, 1, 0, 2},
      {"line on empty", [](CPdfRenderer& r, double*) { r.PathCommandLineTo(5, 5); }, nullptr, 1, 1, 0},
      {"full arc",
       [](CPdfRenderer& r, double*) { r.PathCommandArcTo(10, 10, 20, 10, 0, 360); }, nullptr, 2, 0, 4},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RendererFixture f;
    ASSERT_EQ(f.renderer.NewPage(), 0);
    row.build(f.renderer, row.points);
    f.renderer.DrawPath(0);
    const std::string contents = f.SavedContents();
    EXPECT_EQ(CountOperator(contents, "m"), row.moves) << contents;
    EXPECT_EQ(CountOperator(contents, "l"), row.lines) << contents;
    EXPECT_EQ(CountOperator(contents, "c"), row.curves) << contents;
  }
  RendererFixture f;
  ASSERT_EQ(f.renderer.NewPage(), 0);
  // Just short of a whole turn this stays an open arc with a single move, where the full turn
  // above has two.
  f.renderer.PathCommandArcTo(10, 10, 20, 10, 0, 359.998);
  f.renderer.DrawPath(0);
  const std::string contents = f.SavedContents();
  EXPECT_EQ(CountOperator(contents, "m"), 1u) << contents;
  EXPECT_GE(CountOperator(contents, "c"), 4u) << contents;
}

// A sweep of a whole turn or more draws the whole ellipse in either direction.
TEST(PdfRendererPath, AFullTurnEitherWayIsTheWholeEllipse) {
  const auto drawn = [](double sweep) {
    RendererFixture f;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // lambda returns a string.
    EXPECT_EQ(f.renderer.NewPage(), 0);
    f.renderer.PathCommandArcTo(10, 10, 20, 10, 30, sweep);
    f.renderer.DrawPath(c_nStroke);
    return f.SavedContents();
  };
  for (double sweep : {360.0, 450.0, 720.0}) {
    SCOPED_TRACE(sweep);
    const std::string clockwise = drawn(sweep);
    // Still four curves for 450 and 720 degrees: the part past the first turn is not drawn over it
    // again.
    EXPECT_EQ(CountOperator(clockwise, "c"), 4u) << clockwise;
    // Compares the whole contents, so the starting point and the order of the curves must match
    // too, not just the shape.
    EXPECT_EQ(drawn(-sweep), clockwise);
  }
}

TEST(PdfRendererPath, TheCurrentPointOfAClosedSubpathIsItsStart) {
  // No page is made: the path and its current point exist without one. x and y start at -1 to show
  // that an empty path really answers 0, 0.
  CPdfRenderer renderer(nullptr);
  double x = -1, y = -1;
  renderer.PathCommandGetCurrentPoint(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  renderer.PathCommandMoveTo(3, 4);
  renderer.PathCommandLineTo(8, 4);
  renderer.PathCommandLineTo(8, 9);
  renderer.PathCommandGetCurrentPoint(&x, &y);
  EXPECT_NEAR(x, 8, 1e-9);
  EXPECT_NEAR(y, 9, 1e-9);
  renderer.PathCommandClose();
  renderer.PathCommandGetCurrentPoint(&x, &y);
  EXPECT_NEAR(x, 3, 1e-9);
  EXPECT_NEAR(y, 4, 1e-9);
}

// A close before any point closes nothing: the path's first operator stays a move, and
// mutool draws the page without a warning.
TEST(PdfRendererPath, ACloseWithoutACurrentPointWritesNothing) {
  // The first row's single h is the one Square writes itself. In the last row PathCommandEnd has
  // dropped the triangle, so its current point must be gone for the close that follows.
  const struct {
    const char* name;
    void (*build)(CPdfRenderer&);
    size_t closes;
  } rows[] = {
      {"close, then a square", [](CPdfRenderer& r) { r.PathCommandClose(); Square(r); }, 1},
      {"closes only", [](CPdfRenderer& r) { r.PathCommandClose(); r.PathCommandClose(); }, 0},
      {"after a new path",
       [](CPdfRenderer& r) { Square(r); r.PathCommandEnd(); r.PathCommandClose(); }, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RendererFixture f;
    ASSERT_EQ(f.renderer.NewPage(), 0);
    f.renderer.PathCommandStart();
    row.build(f.renderer);
    f.renderer.DrawPath(c_nStroke);
    const std::string contents = f.SavedContents();
    EXPECT_EQ(Count(contents, "h"), row.closes) << contents;
    // The picture is thrown away; 2>&1 brings mutool's warnings into the output searched here.
    const auto drawn = kel_test::RunCommand("mutool draw -q -o /dev/null -F pgm " +
                                            (f.folder / "out.pdf").string() + " 2>&1");
    EXPECT_EQ(drawn.output.find("closepath"), std::string::npos) << drawn.output;
  }
}

TEST(PdfRendererPath, WithoutAPagePaintingAndClipsFail) {
  CPdfRenderer renderer(nullptr);
  // Building a path needs no page; painting or clipping with it does, and answers 1.
  Square(renderer);
  EXPECT_EQ(renderer.DrawPath(0x101), 1);
  EXPECT_EQ(renderer.EndCommand(c_nClipType), 1);
  EXPECT_EQ(renderer.EndCommand(c_nResetClipType), 1);
}

// A drawing is outside input: many tiny paths, many pages, one path of many steps and many
// clips are drawn and the file written in linear time and memory (n starts where the
// drawing outweighs making and saving an empty document).
TEST(PdfRendererPath, DrawingsAndTheirFileCostLinearTimeAndMemory) {
  // Turns a drawing into a function of n that returns the task to run. The captures are by value
  // because the inner lambdas outlive this call. Every run has its own fixture, so no pages pass
  // from one size to the next, and saves at the end so that writing the file counts as well.
  const auto saved = [](std::function<void(CPdfRenderer&, size_t)> draw) {
    return [draw = std::move(draw)](size_t n) {
      return [draw, n] {
        RendererFixture f;
        ASSERT_EQ(f.renderer.NewPage(), 0);
        draw(f.renderer, n);
        f.SavedPath();
      };
    };
  };
  kel_test::ExpectLinearGrowth({
      {"tiny paths", saved([](CPdfRenderer& r, size_t n) {
         for (size_t i = 0; i < n; ++i) {
           Square(r);
           r.DrawPath(c_nWindingFillMode);
           // Keeps each path to one triangle. Were paths to pile up, n rounds would write 1 + 2 +
           // ... + n triangles, and the cost would be quadratic by the drawing's own doing.
           r.PathCommandEnd();
         }
       }), 1 << 12, 1 << 18, true},
      {"pages", saved([](CPdfRenderer& r, size_t n) {
         for (size_t i = 0; i < n; ++i) {
           r.NewPage();
           Square(r);
           r.DrawPath(c_nWindingFillMode);
           r.PathCommandEnd();
         }
       }), 1 << 9, 1 << 16, true},
      {"one path of many steps", saved([](CPdfRenderer& r, size_t n) {
         r.PathCommandMoveTo(0, 0);
         // 97 and 89 share no factor, so the points repeat only after 97 * 89 = 8633 steps while
         // staying within 96 by 88 mm.
         for (size_t i = 0; i < n; ++i) r.PathCommandLineTo(i % 97, i % 89);
         r.DrawPath(c_nWindingFillMode);
         r.PathCommandEnd();
       }), 1 << 14, 1 << 22, true},
      {"clips", saved([](CPdfRenderer& r, size_t n) {
         for (size_t i = 0; i < n; ++i) {
           // Resetting first keeps at most one clip open; without it the clips would nest n deep.
           // In the first round there is nothing to close.
           r.BeginCommand(c_nResetClipType);
           r.EndCommand(c_nResetClipType);
           r.BeginCommand(c_nClipType);
           Square(r);
           r.EndCommand(c_nClipType);
           r.PathCommandEnd();
           Square(r);
           r.DrawPath(c_nWindingFillMode);
           r.PathCommandEnd();
         }
       }), 1 << 11, 1 << 18, true},
  });
}

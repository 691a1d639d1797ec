/*
 * Drives CPictorPathSimpleConverter with a renderer that writes each call down as a line of text,
 * such as "m 1 2" or "c 1 1 2 2 3 3", and checks those lines. Plain path calls are compared word
 * for word; arcs and text are parsed back into numbers and compared with the geometry they should
 * trace. The converter needs a renderer before it accepts path calls, and a font manager as well
 * before it accepts text.
 */
#include "pictor/PathConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "RecordingRenderer.h"
#include "pictor/Fonts.h"
#include "pictor/GrObjectPtr.h"

using Aggplus::CPictorPathSimpleConverter;

namespace {

// Skips the command word and reads the rest: "c 1 1 2 2 3 3" gives six numbers. A line without a
// space, such as "h", is read from its start, because npos + 1 is 0, and gives none.
std::vector<double> Numbers(const std::string& line) {
  std::istringstream in(line.substr(line.find(' ') + 1));
  std::vector<double> out;
  for (double v; in >> v;) out.push_back(v);
  return out;
}

// A point of a cubic at t.
void CubicAt(const double p0[2], const std::vector<double>& c, double t, double* x, double* y) {
  const double u = 1 - t;
  *x = u * u * u * p0[0] + 3 * u * u * t * c[0] + 3 * u * t * t * c[2] + t * t * t * c[4];
  *y = u * u * u * p0[1] + 3 * u * u * t * c[1] + 3 * u * t * t * c[3] + t * t * t * c[5];
}

}  // namespace

TEST(PathConverter, ReplaysEachCallInsideItsBracket) {
  CRecordingRenderer renderer;
  CPictorPathSimpleConverter converter;
  EXPECT_FALSE(converter.PathCommandLineTo(1, 2));
  converter.SetRenderer(&renderer);
  double three[] = {1, 2, 3};
  double four[] = {1, 2, 3, 4};
  double fourteen[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6};
  // An odd count of coordinates is refused, and the expected list shows that nothing of it reaches
  // the renderer.
  EXPECT_FALSE(converter.PathCommandLinesTo(three, 3));
  EXPECT_TRUE(converter.PathCommandLinesTo(four, 4));
  // Fourteen numbers are a starting pair and two cubics of six. The starting pair leaves no entry
  // in the expected list.
  EXPECT_TRUE(converter.PathCommandCurvesTo(fourteen, 14));
  EXPECT_TRUE(converter.PathCommandClose());
  double x = -1, y = -1;
  converter.PathCommandGetCurrentPoint(&x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_TRUE(converter.PathCommandEnd());
  const std::vector<std::string> expected = {
      "begin 512", "m 1 2", "l 3 4", "end 512", "begin 512", "c 1 1 2 2 3 3",
      "c 4 4 5 5 6 6", "end 512", "begin 512", "h", "end 512", "begin 512", "n", "end 512"};
  EXPECT_EQ(renderer.m_arrCalls, expected);
}

// The box (30, 0) 40 by 40 holds a circle of radius 20 around (50, 20). Angles start at the right,
// (70, 20), and grow towards the bottom because y runs down the page. A sweep of 1000 must end
// where it began, at (70, 20), after four curves.
TEST(PathConverter, ArcsBecomeQuarterCurvesOnTheEllipse) {
  const struct {
    double start, sweep;
    size_t curves;
    double endX, endY;
  } rows[] = {
      {0, 90, 1, 50, 40},      // clockwise on the page: from the right to the bottom
      {0, -90, 1, 50, 0},      // and back up
      {90, 360, 4, 50, 40},
      {0, 1000, 4, 70, 20},    // more than a turn is one turn
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sweep);
    CRecordingRenderer renderer;
    CPictorPathSimpleConverter converter;
    converter.SetRenderer(&renderer);
    ASSERT_TRUE(converter.PathCommandArcTo(30, 0, 40, 40, row.start, row.sweep));
    double previous[2] = {0, 0};
    size_t curves = 0;
    for (const std::string& call : renderer.m_arrCalls) {
      // Bracket lines are parsed too, but only moves and curves are used below.
      const std::vector<double> v = Numbers(call);
      if (call[0] == 'm') {
        previous[0] = v[0];
        previous[1] = v[1];
      } else if (call[0] == 'c') {
        ++curves;
        double mx, my;
        // The middle of each curve must lie on the circle: from (70, 20) to (50, 40) it is near
        // (64.14, 34.14). The end of one curve is then kept as the start of the next.
        CubicAt(previous, v, 0.5, &mx, &my);
        EXPECT_NEAR(std::hypot(mx - 50, my - 20), 20, 0.01);
        previous[0] = v[4];
        previous[1] = v[5];
      }
    }
    EXPECT_EQ(curves, row.curves);
    EXPECT_NEAR(previous[0], row.endX, 1e-9);
    EXPECT_NEAR(previous[1], row.endY, 1e-9);
  }
  CRecordingRenderer renderer;
  CPictorPathSimpleConverter converter;
  converter.SetRenderer(&renderer);
  EXPECT_FALSE(converter.PathCommandArcTo(0, 0, 10, 10, NAN, 90));
  converter.PathCommandMoveTo(0, 0);
  converter.PathCommandArcTo(0, 0, 10, 10, 0, 90);
  // Entries 0 to 2 are the bracketed move and entry 3 opens the arc's bracket, so entry 4 shows
  // that an arc after a move is joined to it by a line to the arc's start, (10, 5). The index
  // holds only if the refused NAN arc recorded nothing.
  EXPECT_EQ(renderer.m_arrCalls[4], "l 10 5");
}

// Text as outlines: "II" at 72 points in DejaVu Sans (2048 units per em, "I" 201..403 by
// 0..1493, advance 604) with 1 mm of character spacing, baseline at (10, 100) mm.
TEST(PathConverter, TextBecomesGlyphOutlinesAlongThePen) {
  const NSPictor::GrObjectPtr<NSFonts::IApplicationFonts> fonts(
      NSFonts::NSApplicationFontsWorker::Create());
  const NSPictor::GrObjectPtr<NSFonts::IFontManager> manager(fonts->GenerateFontManager());
  ASSERT_TRUE(manager->LoadFontFromFile(L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0,
                                        72, 72, 72));
  manager->SetCharSpacing(1);
  CRecordingRenderer renderer;
  CPictorPathSimpleConverter converter;
  converter.SetRenderer(&renderer);
  EXPECT_FALSE(converter.PathCommandText(L"II", 10, 100)) << "no font manager";
  converter.SetFontManager(manager.get());
  ASSERT_TRUE(converter.PathCommandText(L"II", 10, 100));
  // 72 points are one inch, so an em of 2048 units is 25.4 mm.
  const double unit = 25.4 / 2048;  // mm per font unit at 72 points
  std::vector<double> xs, ys;
  int closes = 0;
  for (const std::string& call : renderer.m_arrCalls) {
    if (call == "h") ++closes;
    if (call[0] != 'm' && call[0] != 'l') continue;
    const std::vector<double> p = Numbers(call);
    xs.push_back(p[0]);
    ys.push_back(p[1]);
  }
  EXPECT_EQ(renderer.m_arrCalls.front(), "begin 512");
  EXPECT_EQ(renderer.m_arrCalls.back(), "end 512");
  EXPECT_EQ(closes, 2);
  // Each "I" gives five points and one close, so the first five entries belong to the first letter
  // and the rest to the second.
  ASSERT_EQ(xs.size(), 10u);
  // The pen moves by the advance plus the spacing, 7.49 + 1 = 8.49 mm, which puts the right edge
  // of the second "I" near 23.49.
  const double second = 604 * unit + 1;
  EXPECT_NEAR(*std::min_element(xs.begin(), xs.begin() + 5), 10 + 201 * unit, 1e-3);
  EXPECT_NEAR(*std::max_element(xs.begin() + 5, xs.end()), 10 + second + 403 * unit, 1e-3);
  EXPECT_NEAR(*std::min_element(ys.begin(), ys.end()), 100 - 1493 * unit, 1e-3);
  EXPECT_NEAR(*std::max_element(ys.begin(), ys.end()), 100, 1e-3);

  // A rotated text matrix turns the pen: "I" rotated a quarter turn runs upwards on the page.
  renderer.m_arrCalls.clear();
  manager->SetCharSpacing(0);
  manager->SetTextMatrix(0, 1, -1, 0, 0, 0);
  // No glyphs at all is a success, not an error, even with a null pointer.
  ASSERT_TRUE(converter.PathCommandTextEx(nullptr, 0, 0, 0));
  const uint32_t gid = manager->GetGIDByUnicode('I');
  ASSERT_TRUE(converter.PathCommandTextEx(&gid, 1, 50, 50));
  std::vector<double> ry;
  for (const std::string& call : renderer.m_arrCalls)
    if (call[0] == 'm' || call[0] == 'l') ry.push_back(Numbers(call)[1]);
  ASSERT_FALSE(ry.empty());
  // The turn maps the glyph's x onto the upward direction, so its right edge, 403 units out,
  // becomes the topmost point, about 5 mm above 50.
  EXPECT_NEAR(*std::min_element(ry.begin(), ry.end()), 50 - 403 * unit, 1e-3);
}

/*
 * Drives a page's drawing calls and compares the operators that land in its content stream. Calls
 * change the graphics state as well as the stream, so several tests check that later operators are
 * derived from what came before, such as matrices and text positions. Saving is checked
 * separately: the written file gets operators that close whatever is open, while the page in
 * memory stays as it was and can be drawn on further.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "document/FontDict.h"
#include "document/GraphicsState.h"
#include "document/Pages.h"
#include "document/TextLine.h"
#include "objects/Xref.h"

using namespace Scribo;
using ScriboTest::Contents;

namespace {

struct PageFixture {
  // Must stay declared before `page`, whose initialiser uses it; members are initialised in order
  // of declaration.
  CXref xref{nullptr, 0};
  CPage* page = new CPage(&xref, nullptr, nullptr);
  std::string Written() const { return Contents(page->GetStream()); }
};

// The numbers of every "c" line, in order.
std::vector<std::vector<double>> Curves(const std::string& text) {
  std::vector<std::vector<double>> curves;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The length test comes first, as `size() - 2` would wrap around on a line shorter than two
    // characters.
    if (line.size() < 2 || line.compare(line.size() - 2, 2, " c") != 0) continue;
    std::istringstream numbers(line);
    // A curve has two control points and an end point, so indexes 4 and 5 are where it ends.
    std::vector<double> values(6);
    for (double& value : values) numbers >> value;
    curves.push_back(values);
  }
  return curves;
}

}  // namespace

TEST(PageContent, OperandsAreClampedToTheirRanges) {
  // Out-of-range operands are moved to the nearest limit and still written, and a NaN miter limit
  // becomes 1. Two rows write nothing: a dash array whose lengths are all zero, and a restore with
  // no saved state. Colour bytes are divided by 255, so 51 becomes 0.2.
  const struct {
    const char* name;
    std::function<void(CPage*)> call;
    const char* written;
  } rows[] = {
      {"char space low", [](CPage* p) { p->SetCharSpace(-50); }, "-30 Tc\n"},
      {"char space high", [](CPage* p) { p->SetCharSpace(500); }, "300 Tc\n"},
      {"scaling", [](CPage* p) { p->SetHorizontalScaling(0); }, "0.01 Tz\n"},
      {"cap", [](CPage* p) { p->SetLineCap(7); }, "2 J\n"},
      {"join", [](CPage* p) { p->SetLineJoin(-1); }, "0 j\n"},
      {"miter", [](CPage* p) { p->SetMiterLimit(0.5); }, "1 M\n"},
      {"miter NaN", [](CPage* p) { p->SetMiterLimit(NAN); }, "1 M\n"},
      {"width", [](CPage* p) { p->SetLineWidth(-2); }, "0 w\n"},
      {"zero dash", [](CPage* p) { const double d[] = {0, 0}; p->SetDash(d, 2, 0); }, ""},
      {"dash", [](CPage* p) { const double d[] = {3, 2}; p->SetDash(d, 2, 0); }, "[3 2 ] 0 d\n"},
      {"fill colour", [](CPage* p) { p->SetFillColor(255, 0, 51); }, "1 0 0.2 rg\n"},
      {"restore at root", [](CPage* p) { p->GrRestore(); }, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PageFixture f;
    row.call(f.page);
    EXPECT_EQ(f.Written(), row.written);
  }
}

TEST(PageContent, TransformsConcatenateRelativeToTheMatrixInForce) {
  PageFixture f;
  f.page->SetTransform(2, 0, 0, 2, 10, 20);
  f.page->SetTransform(2, 0, 0, 2, 10, 20);
  // Neither repeat is written: the first is identical, and the second differs by 0.0005, which
  // counts as equal.
  f.page->SetTransform(2, 0, 0, 2, 10.0005, 20);
  EXPECT_EQ(f.Written(), "2 0 0 2 10 20 cm\n");
  // A cm multiplies the matrix in force, so reaching the identity takes the inverse of the current
  // one: scale 1 / 2 = 0.5 and offsets -10 * 0.5 = -5 and -20 * 0.5 = -10.
  f.page->SetTransform(1, 0, 0, 1, 0, 0);
  EXPECT_EQ(f.Written(), "2 0 0 2 10 20 cm\n0.5 0 0 0.5 -5 -10 cm\n");
  const double* m = f.page->GetGrState()->m_dMatrix;
  EXPECT_NEAR(m[0], 1, 1e-9);
  EXPECT_NEAR(m[4], 0, 1e-9);
}

TEST(PageContent, SingularOrNonFiniteMatricesWriteNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  PageFixture f;
  f.page->Concat(1, 0, 0, inf, 0, 0);
  f.page->SetTransform(NAN, 0, 0, 1, 0, 0);
  EXPECT_EQ(f.Written(), "");
  // A matrix of zeros is finite and so is written, but it has no inverse. No cm can lead from it
  // to another matrix, and the SetTransform after it therefore writes nothing.
  f.page->Concat(0, 0, 0, 0, 5, 5);
  f.page->SetTransform(1, 0, 0, 1, 0, 0);
  EXPECT_EQ(f.Written(), "0 0 0 0 5 5 cm\n");
}

TEST(PageContent, ArcsAreOneCurvePerQuadrantWithTheirControlFactor) {
  {
    PageFixture f;
    f.page->EllipseArc(0, 0, 10, 10, 0, 45, false);
    const auto curves = Curves(f.Written());
    ASSERT_EQ(curves.size(), 1u);
    // The control factor for a sweep a is sin(a) * (sqrt(4 + 3 * tan(a/2)^2) - 1) / 3. At 45
    // degrees that is 0.7071 * 1.1248 / 3 = 0.26511; at 90 degrees, below, it is (sqrt(7) - 1) / 3
    // = 0.54858.
    EXPECT_NEAR(curves[0][1], 10 * 0.26511, 1e-3);
    EXPECT_NEAR(curves[0][4], 7.07107, 1e-4);
    EXPECT_NEAR(curves[0][5], 7.07107, 1e-4);
  }
  {
    PageFixture f;
    f.page->EllipseArc(0, 0, 10, 10, 0, 90, false);
    const auto curves = Curves(f.Written());
    // An end angle of exactly 90 already belongs to the second quadrant, so a second curve of no
    // length follows at (0, 10). The current point must still be the end of the arc.
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_NEAR(curves[0][1], 10 * 0.54858, 1e-3);
    EXPECT_NEAR(curves[0][4], 0, 1e-4);
    EXPECT_NEAR(curves[0][5], 10, 1e-4);
    EXPECT_NEAR(curves[1][5], 10, 1e-4);
    double x, y;
    f.page->GetCurrentPoint(&x, &y);
    EXPECT_NEAR(y, 10, 1e-4);
  }
  {
    PageFixture f;
    f.page->EllipseArc(0, 0, 10, 10, 350, 10, false);
    const auto curves = Curves(f.Written());
    // The arc runs through 0 degrees and is split there: the first piece ends at (10, 0), the
    // second at 10 degrees with y = 1.736.
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_NEAR(curves[0][4], 10, 1e-4);
    EXPECT_NEAR(curves[1][5], 10 * std::sin(10 * M_PI / 180), 1e-3);
  }
  {
    PageFixture f;
    f.page->EllipseArc(0, 0, 0.0005, 10, 0, 90, false);
    // With a radius this small the ellipse is flat, and straight lines to its start and end
    // replace the curves.
    EXPECT_EQ(f.Written(), "0 0 l\n0 10 l\n");
  }
  {
    // Huge and non-finite angles neither hang nor reach the content.
    PageFixture f;
    f.page->EllipseArc(0, 0, 10, 10, 1e300, -1e300, true);
    f.page->EllipseArc(0, 0, 10, 10, NAN, 90, true);
    EXPECT_EQ(f.Written().find("nan"), std::string::npos);
  }
}

namespace {

// The body of the page's current content stream as a save writes it: the page, then the
// stream.
std::string WrittenBody(CPage* page) {
  // The last entry of Contents is the stream now being drawn into.
  auto* contents = static_cast<CArrayObject*>(page->Get("Contents"));
  CMemoryStream out;
  out.Write(static_cast<CDictObject*>(page), nullptr);
  out.Write(static_cast<CDictObject*>(contents->Get(contents->GetCount() - 1)), nullptr);
  const std::string file = Contents(&out);
  // The 8 is the length of "stream\r\n". The body stops before the newline ahead of endstream, so
  // that newline is not part of the result.
  const size_t start = file.find("stream\r\n") + 8;
  return file.substr(start, file.rfind("\nendstream") - start);
}

}  // namespace

TEST(PageContent, AnOpenPageIsWrittenBalancedAndStaysOpen) {
  PageFixture f;
  f.page->GrSave();
  f.page->GrSave();
  f.page->BeginText();
  // What was opened last is closed first: the text object, then the two saved states. The second
  // check shows that none of this enters the page's own stream.
  EXPECT_EQ(WrittenBody(f.page), "q\nq\nBT\nET\nQ\nQ\n");
  EXPECT_EQ(f.Written(), "q\nq\nBT\n");
  PageFixture path;
  path.page->MoveTo(1, 2);
  path.page->LineTo(3, 4);
  // A path still under construction is ended with n, which paints nothing.
  EXPECT_EQ(WrittenBody(path.page), "1 2 m\n3 4 l\nn\n");
  EXPECT_EQ(path.Written(), "1 2 m\n3 4 l\n");
}

// Text shown after a save that wrote the open text object closed still lands inside it, and
// the saved states stay for what follows.
TEST(PageContent, ASaveInTheMiddleOfTextLeavesTheTextObjectOpen) {
  PageFixture f;
  auto* font = new CFontDict();
  f.xref.Add(font);
  f.page->GrSave();
  f.page->BeginText();
  f.page->SetFontAndSize(font, 12);
  const uint8_t a[] = {'A'};
  f.page->DrawText(1, 2, a, 1);
  EXPECT_EQ(WrittenBody(f.page), "q\nBT\n/F1 12 Tf\n1 2 Td\n(A) Tj\nET\nQ\n");
  const uint8_t b[] = {'B'};
  f.page->DrawText(3, 2, b, 1);
  f.page->EndText();
  // The second Td is 3 - 1 = 2 across and 0 up, relative to the first string, so the line position
  // has survived the save in between.
  EXPECT_EQ(WrittenBody(f.page), "q\nBT\n/F1 12 Tf\n1 2 Td\n(A) Tj\n2 0 Td\n(B) Tj\nET\nQ\n");
  f.page->GrRestore();
  // With everything closed by the caller, a save has nothing to add.
  EXPECT_EQ(WrittenBody(f.page), Contents(f.page->GetStream()));
}

namespace {

// Differs from its base in the reported type alone, which is enough to make the page write strings
// in hexadecimal.
class CCompositeFont : public CFontDict {
 public:
  int GetFontType() const override { return fontType_CIDTRUETYPE; }
};

}  // namespace

TEST(PageContent, FontSizesAreClampedAndStringsWrittenByTheFontsKind) {
  // Sizes are held between 0 and 1000. The same two bytes are written as characters for a simple
  // font, with 1 escaped as \001, and as the single code 4101 for a composite one.
  const struct {
    bool composite;
    double size;
    const char* written;
  } rows[] = {
      {false, -3, "/F1 0 Tf\n1 2 Td\n(A\\001) Tj\n"},
      {false, 5000, "/F1 1000 Tf\n1 2 Td\n(A\\001) Tj\n"},
      {true, 12, "/F1 12 Tf\n1 2 Td\n<4101> Tj\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.written);
    PageFixture f;
    CFontDict* font = row.composite ? new CCompositeFont() : new CFontDict();
    f.xref.Add(font);
    f.page->SetFontAndSize(font, row.size);
    const uint8_t codes[] = {'A', 1};
    f.page->DrawText(1, 2, codes, 2);
    EXPECT_EQ(f.Written(), row.written);
  }
}

TEST(PageContent, TextLinesJoinTouchingGlyphsIntoRuns) {
  CTextLine line;
  const uint8_t code[] = {0, 5};
  // A code must be two bytes long. A refused glyph leaves the line as it was, as the flushed text
  // below shows.
  EXPECT_FALSE(line.Add(code, 1, 0, 0, 10, 10));
  ASSERT_TRUE(line.Add(code, 2, 0, 0, 10, 10));
  ASSERT_TRUE(line.Add(code, 2, 10, 0, 10, 10));
  // It would touch the glyph before it, but its baseline is 0.01 off and a line keeps to one
  // baseline.
  EXPECT_FALSE(line.Add(code, 2, 20, 0.01, 10, 10));
  {
    PageFixture f;
    CFontDict* font = new CCompositeFont();
    f.xref.Add(font);
    f.page->SetFontAndSize(font, 10);
    // Flushing empties a line, so a copy is used and the original can take another glyph below.
    CTextLine copy = line;
    copy.Flush(f.page);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(f.Written(), "/F1 10 Tf\n0 0 Td\n<00050005> Tj\n");
  }
  // The text so far ends at 20, leaving a gap of 5. TJ counts in thousandths of the font size and
  // a negative number moves right: -5 * 1000 / 10 = -500. The start (0, 0) lies at (0 - 10) / 2 =
  // -5 under the text matrix set below.
  ASSERT_TRUE(line.Add(code, 2, 25, 0, 10, 10));
  PageFixture f;
  CFontDict* font = new CCompositeFont();
  f.xref.Add(font);
  f.page->SetFontAndSize(font, 10);
  f.page->BeginText();
  f.page->SetTextMatrix(2, 0, 0, 2, 10, 10);
  line.Flush(f.page);
  EXPECT_EQ(f.Written(),
            "/F1 10 Tf\nBT\n2 0 0 2 10 10 Tm\n-5 -5 Td\n[<00050005>-500<0005>]TJ\n");
}

TEST(PageContent, ASingularTextMatrixPlacesNothing) {
  PageFixture f;
  CFontDict* font = new CFontDict();
  f.xref.Add(font);
  f.page->SetFontAndSize(font, 10);
  f.page->BeginText();
  f.page->SetTextMatrix(0, 0, 0, 0, 0, 0);
  const uint8_t codes[] = {'x'};
  f.page->DrawText(5, 5, codes, 1);
  // No offset can be worked out without an inverse, so Td is left out while the string is still
  // shown.
  EXPECT_EQ(f.Written(), "/F1 10 Tf\nBT\n0 0 0 0 0 0 Tm\n(x) Tj\n");
}

// Text lands where it is asked under any invertible text matrix, also one made with cos and
// sin, whose a is a tiny non-zero number at 90 and 270 degrees.
TEST(PageContent, TextLandsWhereAskedUnderRotatedMatrices) {
  for (double degrees : {0.0, 30.0, 90.0, 180.0, 270.0, 300.0}) {
    SCOPED_TRACE(degrees);
    const double r = degrees * std::acos(-1.0) / 180;
    PageFixture f;
    CFontDict* font = new CFontDict();
    f.xref.Add(font);
    f.page->SetFontAndSize(font, 10);
    f.page->BeginText();
    const double m[6] = {2 * std::cos(r), 2 * std::sin(r), -2 * std::sin(r), 2 * std::cos(r),
                         100, 200};
    f.page->SetTextMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    const uint8_t codes[] = {'x'};
    // The line start begins at the matrix's own offset and is carried over to the second target,
    // since each Td is relative to the one before.
    double x = 100, y = 200;
    for (const auto& target : {std::pair<double, double>{150, 300}, {420, 50}}) {
      f.page->DrawText(target.first, target.second, codes, 1);
      // Each Td moves the line start by tx a + ty c, tx b + ty d.
      const std::string written = f.Written();
      const size_t td = written.rfind(" Td\n");
      ASSERT_NE(td, std::string::npos) << written;
      // Takes the line that ends in the last Td. At 90 degrees the matrix is close to 0 2 -2 0, so
      // the first move of (50, 100) needs tx = 50 and ty = -25.
      std::istringstream operands(written.substr(written.rfind('\n', td - 1) + 1));
      double tx = 0, ty = 0;
      operands >> tx >> ty;
      x += tx * m[0] + ty * m[2];
      y += tx * m[1] + ty * m[3];
      EXPECT_NEAR(x, target.first, 0.01) << written;
      EXPECT_NEAR(y, target.second, 0.01) << written;
    }
  }
}

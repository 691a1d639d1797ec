/*
 * Table-driven checks of pure functions from PageRules_p.h: version numbers, document origins,
 * recent-file format codes, media rectangles and the window info line. Each call gets plain values
 * and its result is compared with a literal, so the tests share no state and can run in any order.
 * The tables lean on odd input, such as missing parts, overflow and unknown endings.
 */
#include "dispatch/PageRules_p.h"

#include <gtest/gtest.h>

using namespace NSPageRules;

namespace {

TEST(PageRules, EditorsVersionCountsThreeDecimalParts) {
  struct Case {
    // The parts weigh 1000000, 10000 and 100, so 5.2.3 gives 5000000 + 20000 + 300 = 5020300. A
    // fourth part is ignored, and text without a dot gives 0. A part that is not a number, is
    // negative or does not fit counts 0 while the others still count: -1.2.3 gives 20300.
    const wchar_t* text;
    int number;
  } cases[] = {
      {L"5.2.3", 5020300},
      {L"5.2.3.7", 5020300},
      {L"5.2", 5020000},
      {L"4.9.9", 4090900},
      {L"5", 0},
      {L"", 0},
      {L"5.x.3", 5000300},
      {L"-1.2.3", 20300},
      {L"{{PRODUCT_VERSION}}", 5020300},
      {L"99999999999.1", 10000},
      // Parts that fit but whose weighted sum does not: the largest number, no overflow.
      {L"5151.0.0", 2147483647},
      {L"2147.483647.99", 2147483647},
      {L"2147.48.36", 2147483600},
      {L"999999.999999.999999", 2147483647},
      // Leading zeros add nothing: a part counts by its value, not by its length.
      {L"5.0000002.3", 5020300},
      {L"005.02.0000003", 5020300},
      {L"5.0000000000000000000002.3", 5020300},
      {L"5.0000000.3", 5000300},
  };
  for (const Case& c : cases) {
    // Copying wchar_t to char one by one keeps the text readable only because each case is ASCII.
    SCOPED_TRACE(std::string(c.text, c.text + std::wcslen(c.text)));
    EXPECT_EQ(EditorsVersionNumber(c.text), c.number);
  }
}

TEST(PageRules, DocumentOriginEndsBeforeThePath) {
  EXPECT_EQ(DocumentOrigin(L"https://portal.example/products/files/doc.docx"),
            L"https://portal.example");
  EXPECT_EQ(DocumentOrigin(L"https://portal.example"), L"https://portal.example");
  // Without a scheme there is no origin to cut out, so the text comes back whole, path included.
  EXPECT_EQ(DocumentOrigin(L"no-scheme/path"), L"no-scheme/path");
}

// The second argument is the editor's group, and it wins over the name: an ending of another
// group, or none, gives that group's own number, as "odd" in group 2 gives 257. Endings match in
// either case.
TEST(PageRules, CloudRecentFormatKeepsTheEditorsGroup) {
  EXPECT_EQ(CloudRecentFormat(L"report.DOCX", 0), 65);
  EXPECT_EQ(CloudRecentFormat(L"slides.pptx", 1), 129);
  EXPECT_EQ(CloudRecentFormat(L"report.docx", 1), 129) << "a text name in the slides editor";
  EXPECT_EQ(CloudRecentFormat(L"table.xlsx", 2), 257);
  EXPECT_EQ(CloudRecentFormat(L"odd", 2), 257);
  EXPECT_EQ(CloudRecentFormat(L"notes.odt", 0), 67);
}

TEST(PageRules, MediaRectangleScalesTheTransformedBounds) {
  const std::array<double, 6> identity{1, 0, 0, 1, 0, 0};
  // The transform works on the box before its position is added: the quarter turn maps 100 x 50 to
  // x -50..0 and y 0..100, and adding (10, 20) gives left -40, top 20. Zoom stretches only the
  // size (100 * 2 + 1 = 201), while scale multiplies everything, the extra pixel included (101 * 2
  // = 202).
  struct Case {
    std::array<double, 6> transform;
    double zoom, scale;
    int left, top, width, height;
  } cases[] = {
      {identity, 1, 1, 10, 20, 101, 51},
      {identity, 2, 1, 10, 20, 201, 101},
      {identity, 1, 2, 20, 40, 202, 102},
      {{0, 1, -1, 0, 0, 0}, 1, 1, -40, 20, 51, 101},  // a quarter turn
      {{1, 0, 0, 1, 5, 7}, 1, 1, 15, 27, 101, 51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    CMediaRect r = MediaRectangle(10, 20, 100, 50, c.zoom, c.transform, c.scale);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
  }
  CMediaRect huge = MediaRectangle(0, 0, 1e300, 1e300, 1e10, identity, 1);
  EXPECT_EQ(huge.width, 0) << "sizes out of range count 0, never overflow";
}

TEST(PageRules, WindowInfoNamesHorizontalThenVerticalDpi) {
  // The two resolutions differ so that swapping them would fail.
  EXPECT_EQ(WindowInfoLine(144, 120, 1.5), "window [144, 120]: 1.500000");
}

}  // namespace

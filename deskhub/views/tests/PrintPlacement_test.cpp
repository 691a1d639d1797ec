// Where printed pages go on the paper under each print setting, and the bound on the
// raster of a page whatever size the page claims.
#include "print/PrintData_p.h"

#include <deskhub/MenuEvents.h>

#include <gtest/gtest.h>

#include "SheetContext.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using kel_test::SheetContext;

constexpr double kQuarter = 1.5707963267948966;
constexpr double kPx = 96 / 25.4;

TEST(PrintPlacement, PagesFollowTheFitModeTheTurnAndThePaper) {
  struct Row {
    const char* name;
    double pageWidth, pageHeight;  // mm
    CPrintSettings settings;
    int editorType;
    int left, top;
    double x, y, width, height, angle;
  };
  CPrintSettings actual, fitting, stretch, presentationAsked, oneSidedPaper, printable;
  fitting.Mode = 0;
  stretch.Mode = 1;
  oneSidedPaper.PaperWidth = 500;  // with -1 beside it, the context's paper stays
  printable.PrintableArea = true;
  const double W = 297 * kPx, H = 210 * kPx;
  const Row rows[] = {
      // Wider than the portrait paper, but fits once turned.
      {"landscape at actual size turns", 297, 210, actual, 0, 0, 0, 794 - (W + H) / 2,
       561 - H / 2, W, H, kQuarter},
      {"small page at actual size, centred at the top", 100, 50, fitting, 0, 0, 0,
       397 - 100 * kPx / 2, 0, 100 * kPx, 50 * kPx, 0},
      {"stretch fills the paper", 100, 150, stretch, 0, 0, 0, 0, 0, 794, 1123, 0},
      // A slide always fills the paper, turned to match it, whatever the mode says.
      {"slide fills the paper turned", 254, 190.5, presentationAsked, 1, 0, 0,
       397 - 254 * (1123 * 25.4 / 96 * 0 + 794 * 25.4 / 96) / 190.5 * kPx / 2, 561 - 397,
       254 * (794 * 25.4 / 96) / 190.5 * kPx, 794, kQuarter},
      {"paper size set on one side only", 100, 50, oneSidedPaper, 0, 0, 0, 397 - 100 * kPx / 2,
       0, 100 * kPx, 50 * kPx, 0},
      {"sheet offsets move the page", 100, 50, actual, 0, 10, 20, 397 - 100 * kPx / 2 - 10, -20,
       100 * kPx, 50 * kPx, 0},
      {"printable area has no offsets", 100, 50, printable, 0, 10, 20,
       (794 - 20) / 2 - 100 * kPx / 2, 0, 100 * kPx, 50 * kPx, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CPrintData print;
    print.m_nEditorType = row.editorType;
    print.m_arPages.push_back({"", row.pageWidth, row.pageHeight});
    SheetContext context;
    context.left = row.left, context.top = row.top;
    const CPrintPagePlacement place = print.PlacePage(&context, row.settings, 0);
    ASSERT_TRUE(place.Valid);
    EXPECT_NEAR(place.X, row.x, 0.5);
    EXPECT_NEAR(place.Y, row.y, 0.5);
    EXPECT_NEAR(place.Width, row.width, 0.5);
    EXPECT_NEAR(place.Height, row.height, 0.5);
    EXPECT_EQ(place.Angle, row.angle);
  }
}

// Whatever size a page claims, its raster stays within 2^26 pixels, and a size that is
// not a number places nothing.
TEST(PrintPlacement, RastersOfHugeOrNonsensePagesAreBounded) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double width, height;
    bool placed;
  } pages[] = {{1e9, 1e9, true}, {1e300, 20, true}, {nan, 20, false}, {20, inf, false},
               {-5, 20, false}, {0, 0, false}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.width);
    CPrintData print;
    print.m_arPages.push_back({"", page.width, page.height});
    SheetContext context;
    context.dpi = 600;
    CPrintSettings actual;
    actual.Rotate = false;
    EXPECT_EQ(print.PlacePage(&context, actual, 0).Valid, page.placed);
    print.DrawPage(&context, actual, 0);
    ASSERT_EQ(context.rasters.size(), page.placed ? 1u : 0u);
    if (!page.placed) continue;
    const auto [w, h] = context.rasters[0];
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_LE(uint64_t(w) * uint64_t(h), uint64_t(1) << 26);
  }
}

}  // namespace

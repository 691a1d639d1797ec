// The graphics state: page matrices for every rotation, the save stack, clip
// boxes and blend-mode names.
#include "content/GfxState.h"

#include <gtest/gtest.h>

#include "content/tests/content_test_support.h"

namespace {

// One row of the page matrix table: the constructor's rotation and direction, then the matrix and
// the device page size they must give.
struct PageCase {
  int rotation;
  bool upsideDown;
  double ctm[6];
  double width, height;
};

TEST(GfxState, PageMatrixForEveryRotation) {
  // Page box (10, 20)-(110, 220) at 144 dpi: kx = ky = 2.
  const double box[4] = {10, 20, 110, 220};
  // A quarter turn swaps the page size: the 100 by 200 box becomes 400 by 200. The angle 45 is no
  // quarter turn and expects the same matrix as 0.
  const PageCase cases[] = {
      {0, false, {2, 0, 0, 2, -20, -40}, 200, 400},
      {0, true, {2, 0, 0, -2, -20, 440}, 200, 400},
      {90, true, {0, 2, 2, 0, -40, -20}, 400, 200},
      {90, false, {0, -2, 2, 0, -40, 220}, 400, 200},
      {180, true, {-2, 0, 0, 2, 220, -40}, 200, 400},
      {270, true, {0, -2, -2, 0, 440, 220}, 400, 200},
      {45, true, {2, 0, 0, -2, -20, 440}, 200, 400},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.rotation);
    GfxState state(144, 144, box, c.rotation, c.upsideDown);
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(state.getCTM()[i], c.ctm[i]) << i;
    EXPECT_EQ(state.getPageWidth(), c.width);
    EXPECT_EQ(state.getPageHeight(), c.height);
    // A new state's clip reaches to the far edges of the page.
    EXPECT_EQ(state.getClipXMax(), c.width);
    EXPECT_EQ(state.getClipYMax(), c.height);
  }
  // Rotated 90 and upside down, the corner (x1, y1) lands on the device origin.
  GfxState rotated(144, 144, box, 90, true);
  double x, y;
  // With the matrix [0 2 2 0 -40 -20], x is 2 * 20 - 40 = 0 and y is 2 * 10 - 20 = 0.
  rotated.transform(10, 20, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

TEST(GfxState, SaveLendsThePathAndRestoreHandsItBack) {
  const double box[4] = {0, 0, 100, 100};
  GfxState* bottom = new GfxState(72, 72, box, 0, false);
  // With nothing saved, restore returns the same state, so the pointer stays usable.
  EXPECT_EQ(bottom->restore(), bottom);
  bottom->setLineWidth(4);
  bottom->moveTo(1, 1);
  GfxState* top = bottom->save();
  EXPECT_EQ(top->getSaved(), bottom);
  // This extends the path that bottom began. Line width and clip, set next, belong to top alone
  // and are gone after the restore.
  top->lineTo(5, 5);
  top->setLineWidth(9);
  top->clipToRect(10, 10, 20, 20);
  GfxState* back = top->restore();
  EXPECT_EQ(back, bottom);
  EXPECT_EQ(back->getLineWidth(), 4);
  EXPECT_EQ(back->getClipXMin(), 0);
  // The two points are the move to (1, 1) and the line to (5, 5). The assertion stops the test
  // before subpath 0 is read if there is none.
  ASSERT_EQ(back->getPath()->getNumSubpaths(), 1);
  EXPECT_EQ(back->getPath()->getSubpath(0)->getNumPoints(), 2);
  EXPECT_EQ(back->getCurX(), 5);

  // Unlike save, copy(true) gives the new state a path of its own, so drawing on it leaves back at
  // two points.
  std::unique_ptr<GfxState> detached = back->copy(true);
  detached->lineTo(7, 7);
  EXPECT_EQ(back->getPath()->getSubpath(0)->getNumPoints(), 2);
  delete back;
}

TEST(GfxState, ClipBoxesOnlyShrink) {
  const double box[4] = {0, 0, 100, 100};
  GfxState state(72, 72, box, 0, false);
  state.setLineWidth(4);
  state.moveTo(10, 10);
  state.lineTo(200, 30);
  // Half the line width, 2, widens the path's box of 10..200 by 10..30 to 8..202 by 8..32; the
  // page edge then cuts 202 to 100.
  state.clipToStrokePath();
  EXPECT_EQ(state.getClipXMin(), 8);
  EXPECT_EQ(state.getClipYMin(), 8);
  EXPECT_EQ(state.getClipXMax(), 100);
  EXPECT_EQ(state.getClipYMax(), 32);
  double xMin, yMin, xMax, yMax;
  state.getUserClipBBox(&xMin, &yMin, &xMax, &yMax);
  EXPECT_EQ(xMin, 8);
  EXPECT_EQ(yMax, 32);

  state.clearPath();
  state.moveTo(50, 50);  // a pending move alone has no points: the box becomes empty
  state.clipToPath();
  EXPECT_EQ(state.getClipXMax(), 0);
  EXPECT_EQ(state.getClipYMax(), 0);
}

TEST(GfxState, BlendModeNames) {
  struct Case {
    const char* object;
    bool ok;
    GfxBlendMode mode;
  };
  // In an array the first known name wins, and unknown names alone still succeed as Normal, though
  // a single unknown name fails. An element that is not a name fails the array even with a known
  // name after it.
  const Case cases[] = {
      {"/Compatible", true, gfxBlendNormal},  {"/Luminosity", true, gfxBlendLuminosity},
      {"/Foo", false, gfxBlendNormal},        {"[/Foo /Multiply]", true, gfxBlendMultiply},
      {"[/Foo /Bar]", true, gfxBlendNormal},  {"[1 /Multiply]", false, gfxBlendNormal},
      {"3", false, gfxBlendNormal},
  };
  contenttest::Objects objects;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // No row expects Screen, so a parse that succeeds without setting the mode is caught.
    GfxBlendMode mode = gfxBlendScreen;
    EXPECT_EQ(GfxState::parseBlendMode(objects.parse(c.object), &mode), c.ok);
    if (c.ok) {
      EXPECT_EQ(mode, c.mode);
    }
  }
}

}  // namespace

// The raster renderer driven out of its documented order: ends without a begin, begins left
// open at the finish, and the finish asked twice, on a frame with transparent samples (the
// finish turns them into straight alpha).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "RasterCanvas.h"
#include "pictor/PictorRenderer.h"

#include <kel_test/Steps.h>

namespace {

using pictor_test::Canvas;

// One step's answer: a call's code, or "-" for a call that answers nothing.
std::string Step(Canvas& c, const std::string& step) {
  NSPictor::IPictorRenderer* r = c.r.get();
  if (step == "fill") {
    r->put_BrushColor1(0x0000FF);
    c.FillRect(2, 2, 4, 4);
    return "-";
  }
  if (step == "finish") return r->Finish(), "-";
  if (step == "begin group") return std::to_string(r->BeginGroup());
  if (step == "end group") return std::to_string(r->EndGroup());
  if (step == "paint group") return std::to_string(r->PaintGroup());
  if (step == "grey group") return std::to_string(r->GreyEndedGroup());
  if (step == "restore mask") return std::to_string(r->RestoreSoftMask());
  if (step == "end tile") return std::to_string(r->EndTile());
  if (step == "begin tile") {
    NSPictor::TileInfo tile;
    tile.box[2] = tile.box[3] = 2;
    tile.stepX[0] = tile.stepY[1] = 2;
    tile.x1 = tile.y1 = 4;
    return std::to_string(r->BeginTile(tile));
  }
  ADD_FAILURE() << "no step " << step;
  return "?";
}

}  // namespace

TEST(RasterRendererOrder, CallsOutOfOrderLeaveTheFinishedFrameAsTheDrawingMadeIt) {
  struct Row {
    std::vector<std::string> steps;
    std::string answers;
  } rows[] = {
      {{"fill", "finish"}, "- -"},
      {{"fill", "finish", "finish"}, "- - -"},
      {{"end group", "paint group", "grey group", "restore mask", "end tile", "fill", "finish"},
       "1 1 1 1 1 - -"},
      {{"begin group", "end group", "end group", "fill", "finish", "finish"}, "0 0 1 - - -"},
      {{"fill", "begin group", "finish", "finish"}, "- 0 - -"},
      {{"fill", "begin tile", "finish", "end tile", "finish"}, "- 0 - 1 -"},
  };
  std::vector<uint8_t> expected;
  for (const Row& row : rows) {
    SCOPED_TRACE(kel_test::StepsName(row.steps));
    Canvas c(8);
    c.r->Clear(0x4080FF, 128);  // half transparent: finishing changes its samples
    EXPECT_EQ(kel_test::RunSteps(row.steps, [&c](const std::string& s) { return Step(c, s); }),
              row.answers);
    const uint8_t* data = c.frame.get_Data();
    const std::vector<uint8_t> pixels(data, data + 8 * 8 * 4);
    if (expected.empty()) {
      expected = pixels;
      ASSERT_EQ(expected[3], 128) << "the background keeps its alpha";
      ASSERT_EQ(expected[2], 0xFF) << "and its straight colour";
    }
    EXPECT_EQ(pixels, expected);
  }
}

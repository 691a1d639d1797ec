// The rectangles of a coverage bitmap cover exactly its painted samples, once each, and
// rows that repeat a run extend its rectangle.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/CoverageRects.h"

namespace {

using Lectio::CoverageRect;
using Lectio::CoverageRects;
using Lectio::RectsOfCoverage;

// A bitmap from rows of '#' (full), '+' (half), '-' (a little) and '.' (none).
std::vector<uint8_t> Bitmap(const std::vector<std::string>& rows) {
  std::vector<uint8_t> out;
  for (const std::string& row : rows)
    for (char c : row) out.push_back(c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 127 : 0);
  return out;
}

// How many rectangles cover each sample.
std::vector<int> Counts(const CoverageRects& r) {
  std::vector<int> counts(size_t(r.width) * size_t(r.height), 0);
  for (const CoverageRect& rect : r.rects)
    for (int y = rect.y0; y < rect.y1; ++y)
      for (int x = rect.x0; x < rect.x1; ++x) ++counts[size_t(y) * size_t(r.width) + size_t(x)];
  return counts;
}

TEST(CoverageRects, CoverThePaintedSamplesOnce) {
  const struct {
    const char* name;
    std::vector<std::string> rows;
    size_t rects;
  } cases[] = {
      {"nothing painted", {"....", "...."}, 0},
      {"all painted", {"###", "###", "###"}, 1},
      {"a stem and a bar", {".#..", ".#..", "####", ".#.."}, 3},
      {"half coverage counts, less does not", {"+-+", "+-+"}, 2},
      {"a checker", {"#.#.", ".#.#", "#.#."}, 6},
      {"runs that shift", {"##..", ".##.", "..##"}, 3},
      {"two runs in a row, both repeated", {"#.#", "#.#"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int w = int(c.rows[0].size()), h = int(c.rows.size());
    const std::vector<uint8_t> bitmap = Bitmap(c.rows);
    const CoverageRects r = RectsOfCoverage(bitmap.data(), w, h);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
    EXPECT_EQ(r.rects.size(), c.rects);
    const std::vector<int> counts = Counts(r);
    for (size_t i = 0; i < bitmap.size(); ++i) EXPECT_EQ(counts[i], bitmap[i] >= 128 ? 1 : 0) << i;
  }
}

// The rectangles asked for bound the work: a checker of six needs six, and one fewer gives
// none (marked), so that a caller never holds more than it asked for.
TEST(CoverageRects, MoreThanTheRectanglesAskedForGivesNoneMarked) {
  const std::vector<uint8_t> checker = Bitmap({"#.#.", ".#.#", "#.#."});
  const CoverageRects enough = RectsOfCoverage(checker.data(), 4, 3, 6);
  EXPECT_FALSE(enough.overflow);
  EXPECT_EQ(enough.rects.size(), 6u);
  const CoverageRects few = RectsOfCoverage(checker.data(), 4, 3, 5);
  EXPECT_TRUE(few.overflow);
  EXPECT_TRUE(few.rects.empty());
}

TEST(CoverageRects, NoBitmapGivesNothing) {
  EXPECT_TRUE(RectsOfCoverage(nullptr, 3, 3).rects.empty());
  const uint8_t one = 255;
  EXPECT_TRUE(RectsOfCoverage(&one, 0, 1).rects.empty());
}

}  // namespace

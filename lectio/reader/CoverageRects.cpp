/*
 * Sweeps the bitmap row by row, matching each row's runs against the rectangles that reached the
 * row above. Open rectangles are held as indices into the result, which stay valid while it grows.
 */
#include "reader/CoverageRects.h"

#include <cstddef>

namespace Lectio {
namespace {

struct Run {
  int x0, x1;
};

// The row's runs of samples at least half covered, left to right.
void RunsOfRow(const uint8_t* row, int width, std::vector<Run>* runs) {
  runs->clear();
  for (int x = 0; x < width;) {
    if (row[x] < 128) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < width && row[x] >= 128) ++x;
    runs->push_back({start, x});
  }
}

}  // namespace

CoverageRects RectsOfCoverage(const uint8_t* coverage, int width, int height, size_t maxRects) {
  CoverageRects out;
  if (!coverage || width <= 0 || height <= 0) return out;
  out.width = width;
  out.height = height;
  std::vector<Run> runs;
  std::vector<size_t> open, next;  // rectangles reaching the row above, left to right
  for (int y = 0; y < height; ++y) {
    RunsOfRow(coverage + size_t(y) * size_t(width), width, &runs);
    next.clear();
    // Only moves forward within a row, since runs and open rectangles are both ordered by x0.
    size_t o = 0;
    for (const Run& run : runs) {
      while (o < open.size() && out.rects[open[o]].x0 < run.x0) ++o;
      // Both edges must match: under a rectangle over [2, 6), a run [2, 5) starts a new one.
      if (o < open.size() && out.rects[open[o]].x0 == run.x0 && out.rects[open[o]].x1 == run.x1) {
        out.rects[open[o]].y1 = y + 1;
        next.push_back(open[o]);
        continue;
      }
      // Tested before adding, so exactly maxRects rectangles still succeed.
      if (out.rects.size() >= maxRects) {
        out.rects.clear();
        out.overflow = true;
        return out;
      }
      next.push_back(out.rects.size());
      out.rects.push_back({run.x0, y, run.x1, y + 1});
    }
    // Rectangles that no run continued drop out here and stop growing.
    open.swap(next);
  }
  return out;
}

}  // namespace Lectio

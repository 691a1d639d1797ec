// The painted part of a coverage bitmap (one byte a sample, top row first) as rectangles of
// whole samples: each row's runs of samples at least half covered, a run growing down while
// the rows below repeat it. The rectangles do not overlap, so their union is the area, as a
// clip of Type 3 bitmap glyphs takes it.
//
// Owner: the caller owns the result. Thread: any; no shared state. Failure: none; a bitmap
// of no size or one painting nothing gives no rectangles, one needing too many is marked.
#ifndef LECTIO_READER_COVERAGERECTS_H
#define LECTIO_READER_COVERAGERECTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Lectio {

struct CoverageRect {
  int x0, y0, x1, y1;  // columns [x0, x1) of rows [y0, y1)
};

struct CoverageRects {
  int width = 0, height = 0;  // of the bitmap, in samples
  std::vector<CoverageRect> rects;
  bool overflow = false;  // more than the rectangles asked for: none are given
};

// At most `maxRects` rectangles: a bitmap that needs more gives none, with `overflow` set.
CoverageRects RectsOfCoverage(const uint8_t* coverage, int width, int height,
                              size_t maxRects = SIZE_MAX);

}  // namespace Lectio

#endif  // LECTIO_READER_COVERAGERECTS_H

// Hidden pixels coloured from their visible neighbours.
#include "reader/HiddenSampleColours.h"

#include <algorithm>
#include <cstddef>

namespace Lectio {
namespace {

// The mean colour of the visible pixels among the eight around (x, y), into `to` (left as it
// is when none is visible). Only hidden pixels change, so what is read here is as it was.
void MeanOfVisibleNeighbours(const uint8_t* pixels, int width, int height, int x, int y,
                             uint8_t* to) {
  unsigned sum[3] = {0, 0, 0}, count = 0;
  for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
      const uint8_t* p = pixels + (size_t(ny) * size_t(width) + size_t(nx)) * 4;
      if (p[3] == 0) continue;
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++count;
    }
  }
  if (count == 0) return;
  for (int c = 0; c < 3; ++c) to[c] = uint8_t((sum[c] + count / 2) / count);
}

}  // namespace

void GiveHiddenPixelsTheirNeighboursColours(uint8_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
      if (p[3] == 0) MeanOfVisibleNeighbours(pixels, width, height, x, y, p);
    }
  }
}

}  // namespace Lectio

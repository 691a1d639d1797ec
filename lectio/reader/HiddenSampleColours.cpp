#include "reader/HiddenSampleColours.h"

#include <cstddef>

namespace Lectio {
namespace {

// The mean colour of the shown pixels among the eight around (x, y); false when none is.
bool ShownMean(const uint8_t* bgra, int width, int height, int x, int y, uint8_t mean[3]) {
  int sum[3] = {0, 0, 0}, count = 0;
  for (int ny = y - 1; ny <= y + 1; ++ny)
    for (int nx = x - 1; nx <= x + 1; ++nx) {
      if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
      const uint8_t* p = bgra + (size_t(ny) * size_t(width) + size_t(nx)) * 4;
      if (p[3] == 0) continue;  // (x, y) itself too
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++count;
    }
  if (count == 0) return false;
  for (int c = 0; c < 3; ++c) mean[c] = uint8_t((sum[c] + count / 2) / count);
  return true;
}

}  // namespace

void SpreadShownColours(uint8_t* bgra, int width, int height) {
  if (!bgra || width <= 0 || height <= 0) return;
  // Only hidden pixels change and only shown ones are read, so the order does not matter.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = bgra + (size_t(y) * size_t(width) + size_t(x)) * 4;
      uint8_t mean[3];
      if (p[3] == 0 && ShownMean(bgra, width, height, x, y, mean))
        for (int c = 0; c < 3; ++c) p[c] = mean[c];
    }
}

}  // namespace Lectio

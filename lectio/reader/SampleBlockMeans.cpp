/*
 * Sums the samples of each block, component by component, as rows arrive; once a row of blocks is
 * full, or Finish ends a part one, Mean writes the averages and clears the sums for the next.
 */
#include "reader/SampleBlockMeans.h"

#include <algorithm>

namespace Lectio {

SampleBlockMeans::SampleBlockMeans(int width, int components, int factor)
    : width_(std::max(width, 0)),
      components_(std::max(components, 1)),
      factor_(std::max(factor, 1)),
      outWidth_((width_ + factor_ - 1) / factor_),
      sums_(size_t(outWidth_) * size_t(components_)),
      means_(sums_.size()) {}

bool SampleBlockMeans::Add(const uint8_t* row) {
  for (int x = 0; x < width_; ++x) {
    uint32_t* sum = &sums_[size_t(x / factor_) * size_t(components_)];
    const uint8_t* sample = row + size_t(x) * size_t(components_);
    for (int c = 0; c < components_; ++c) sum[c] += sample[c];
  }
  if (++rows_ < factor_) return false;
  Mean();
  return true;
}

bool SampleBlockMeans::Finish() {
  if (rows_ == 0) return false;
  Mean();
  return true;
}

void SampleBlockMeans::Mean() {
  for (int b = 0; b < outWidth_; ++b) {
    // Edge blocks divide by the samples they really hold: width 10 with factor 4 makes 3 blocks,
    // the last 2 wide, so 4 rows count 16, 16 and 8.
    const uint32_t count =
        uint32_t(rows_) * uint32_t(std::min(factor_, width_ - b * factor_));
    for (int c = 0; c < components_; ++c) {
      const size_t at = size_t(b) * size_t(components_) + size_t(c);
      means_[at] = uint8_t((sums_[at] + count / 2) / count);
      sums_[at] = 0;
    }
  }
  rows_ = 0;
}

}  // namespace Lectio

// The one bound on pictures held in memory, for every reader that takes a picture's size
// from a header before the samples behind it: a size a file only claims is checked here
// before anything of that size is allocated.
//
// Owner: none (constants and a pure function). Thread: any. Failure: none.
#pragma once

#include <cstdint>

namespace NSPictor {

// The largest picture made in memory: 2^28 pixels, 1 GiB of 32-bit samples.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 28;

// Whether a picture of width x height pixels may be made: both sides above 0 and at most
// kMaxPicturePixels in all. Sides come as 64-bit so that no caller's product can wrap.
constexpr bool PictureSizeFits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxPicturePixels &&
         height <= kMaxPicturePixels / width;
}

}  // namespace NSPictor

// Fuzz target of the DCT decoder: each input decoded at full size, then reduced by 2, 4 or
// 8 (chosen by the input's length) for the size its first frame header gives.
#include <cstddef>
#include <cstdint>

#include "core/filter-dct.h"
#include "core/fuzz/filter_fuzz_support.h"

namespace {

struct Frame {
  int width = 0, height = 0, components = 0;
};

Frame firstFrame(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 9 < size; ++i) {
    if (data[i] == 0xff && data[i + 1] >= 0xc0 && data[i + 1] <= 0xc2)
      return {data[i + 7] << 8 | data[i + 8], data[i + 5] << 8 | data[i + 6], data[i + 9]};
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzDecoder(data, size, [](Stream* s) { return new DCTStream(s, -1); });
  const Frame frame = firstFrame(data, size);
  const int factor = 2 << (size % 3);
  fuzzDecoder(data, size, [&](Stream* s) {
    auto* stream = new DCTStream(s, -1);
    stream->requestReduction(factor, frame.width, frame.height, frame.components);
    return stream;
  });
  return 0;
}

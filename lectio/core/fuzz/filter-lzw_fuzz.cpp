// Fuzz target of the LZW decoder; the first byte picks EarlyChange and a predictor.
#include <climits>

#include "core/filter-lzw.h"
#include "core/fuzz/filter_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int kEarlyChanges[] = {0, 1, -3, INT_MAX};
  const int earlyChange = kEarlyChanges[data[0] & 1 ? 1 : (data[0] >> 2) & 3];
  const int predictor = data[0] & 2 ? 12 : 1;
  fuzzDecoder(data + 1, size - 1, [&](Stream* s) {
    return new LZWStream(s, predictor, 1 + (data[0] >> 4), 1, 8, earlyChange);
  });
  return 0;
}

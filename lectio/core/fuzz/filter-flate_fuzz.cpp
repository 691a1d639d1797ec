// Fuzz target of the Flate decoder; the first byte picks a row predictor.
#include "core/filter-flate.h"
#include "core/fuzz/filter_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int predictor = data[0] < 128 ? 1 : data[0] < 192 ? 2 : 10 + data[0] % 6;
  const int columns = 1 + data[0] % 7;
  fuzzDecoder(data + 1, size - 1, [&](Stream* s) {
    return new FlateStream(s, predictor, columns, 1 + data[0] % 3, 8);
  });
  return 0;
}

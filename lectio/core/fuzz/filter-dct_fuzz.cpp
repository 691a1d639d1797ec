// Fuzz target of the DCT decoder.
#include "core/filter-dct.h"
#include "core/fuzz/filter_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzDecoder(data, size, [](Stream* s) { return new DCTStream(s, -1); });
  return 0;
}

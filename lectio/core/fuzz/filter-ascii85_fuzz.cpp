// Fuzz target of the ASCII85Stream decoder.
#include "core/filter-ascii85.h"
#include "core/fuzz/filter_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzDecoder(data, size, [](Stream* s) { return new ASCII85Stream(s); });
  return 0;
}

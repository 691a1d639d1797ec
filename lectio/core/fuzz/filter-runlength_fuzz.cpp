// Fuzz target of the RunLengthStream decoder.
#include "core/filter-runlength.h"
#include "core/fuzz/filter_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzDecoder(data, size, [](Stream* s) { return new RunLengthStream(s); });
  return 0;
}

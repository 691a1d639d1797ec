// Fuzz target of the ASCIIHexStream decoder.
#include "core/filter-asciihex.h"
#include "core/fuzz/filter_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzDecoder(data, size, [](Stream* s) { return new ASCIIHexStream(s); });
  return 0;
}

// Fuzz target of the JPEG 2000 filter. The seeds are small pictures made with
// opj_compress (-n 2; the tiled one with -t 8,8, the lossy one with -I -r 10), and
// many-tiles.j2k, a codestream the fuzzer found that declares 58,000 tiles of 12 x 9
// pixels (OpenJPEG spent seconds setting them up before such files were refused).
#include "core/JPXStream2.h"
#include "core/fuzz/filter_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzDecoder(data, size, [](Stream* s) { return new JPXStream2(s); });
  return 0;
}

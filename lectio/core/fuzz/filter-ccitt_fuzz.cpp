// Fuzz target of the CCITT fax decoder; the first two bytes pick the parameters.
#include "core/filter-ccitt.h"
#include "core/fuzz/filter_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int k = static_cast<int>(data[0] % 3) - 1;
  const bool endOfLine = data[0] & 4;
  const bool byteAlign = data[0] & 8;
  const bool endOfBlock = !(data[0] & 16);
  const bool blackIs1 = data[0] & 32;
  const int rows = data[0] & 64 ? data[1] % 16 : 0;
  const int columns = 1 + data[1] * 16;
  fuzzDecoder(data + 2, size - 2, [&](Stream* s) {
    return new CCITTFaxStream(s, k, endOfLine, byteAlign, columns, rows, endOfBlock, blackIs1);
  });
  return 0;
}

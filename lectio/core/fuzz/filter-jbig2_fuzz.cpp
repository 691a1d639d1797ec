// Fuzz target of the JBIG2 decoder: the first byte gives the length of a globals stream
// taken from the front of the input (0: none); the rest is the page stream.
//
// Seeds: generic, refinement, text (arithmetic and Huffman, dictionary in the globals) and
// halftone pages written with tests/jbig2_test_encoder.h; "mmr" holds a region whose data
// tiffcp -c g4 made from a PBM (through pnmtotiff -none -miniswhite);
// "symbols-past-data-end" is a 142-byte input libFuzzer found, whose symbol dictionary
// went on decoding bitmaps long after its arithmetic data ended; the "-hostile" seeds are
// testdata/hostile's JBIG2 streams behind a 0 byte (a halftone grid far taller than its
// region, a Huffman text region whose codes end early).
#include "core/MemStream.h"
#include "core/filter-jbig2.h"
#include "core/fuzz/filter_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t globalsSize = std::min<size_t>(data[0], size - 1);
  const char* globalsBytes = reinterpret_cast<const char*>(data + 1);
  fuzzDecoder(data + 1 + globalsSize, size - 1 - globalsSize, [&](Stream* s) {
    PdfObject none, globals;
    none.initNull();
    if (globalsSize > 0)
      globals.initStream(new MemStream(globalsBytes, 0, static_cast<unsigned>(globalsSize), &none));
    else
      globals.initNull();
    Stream* decoder = new JBIG2Stream(s, &globals);
    globals.free();
    return decoder;
  });
  return 0;
}

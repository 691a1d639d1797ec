// Row predictors over arbitrary decoded bytes. The first four bytes choose the
// predictor, width, components and depth; the rest is the data.
#include <cstddef>
#include <cstdint>

#include "core/MemStream.h"
#include "core/tests/PredictedStream_p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int predictor = data[0] % 16;
  const int width = data[1] == 0xff ? 0x7ffffff : data[1];
  const int components = data[2] % 34;
  const int bits = data[3] % 18;
  PdfObject dict;
  PredictedStream s(new MemStream(reinterpret_cast<const char*>(data), 4,
                                  static_cast<unsigned>(size - 4), dict.initNull()),
                    predictor, width, components, bits);
  if (!s.predictorOk()) return 0;
  s.reset();
  char buffer[513];
  // A short stream claiming huge rows delivers zeros for the missing part; cap the
  // bytes read so every input stays quick.
  for (int total = 0, n; total < (1 << 20) && (n = s.readBlock(buffer, sizeof(buffer))) > 0;)
    total += n;
  s.reset();
  for (int i = 0; i < 4096 && s.getChar() != EOF; ++i) s.lookChar();
  return 0;
}

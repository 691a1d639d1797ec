// Any text as a barcode field's value: the first two bytes pick the error-correction
// level (-1 to 9) and the box width; the symbol is drawn through stand-in patterns so
// that every codeword reaches the rows.
#include <cstddef>
#include <cstdint>

#include "content/barcode/PDF417.h"
#include "core/GString.h"

namespace {

bool standInPattern(int cluster, int value, int widths[8]) {
  if (cluster < 0 || cluster > 2 || value < 0 || value > 928) __builtin_trap();
  const int w[8] = {1 + cluster, 1, 1, 1, 1, 1, 1, 17 - 7 - cluster};
  for (int i = 0; i < 8; ++i) widths[i] = w[i];
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const int level = data[0] % 11 - 1;
  const double width = 73 + 17 * (data[1] % 40) + 8;
  GString text(reinterpret_cast<const char*>(data + 2), static_cast<int>(size - 2));
  int codewords[kPDF417MaxCodewords];
  const int n = encodePDF417(&text, codewords);
  if (n < 0 || n > kPDF417MaxDataCodewords) __builtin_trap();
  GString out;
  drawPDF417(width, 2000, 1, 2, level, &text, &out, standInPattern);
  return 0;
}

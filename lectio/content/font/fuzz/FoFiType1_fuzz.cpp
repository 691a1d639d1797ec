// Type 1 programs, text or segmented: the header scan for name and encoding.
#include <cstddef>
#include <cstdint>

#include "content/font/FoFiType1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  FoFiType1 font(data, static_cast<int>(size));
  font.getFontName();
  if (const char* const* encoding = font.getBuiltinEncoding()) {
    volatile size_t total = 0;
    for (int code = 0; code < 256; ++code)
      if (encoding[code])
        for (const char* p = encoding[code]; *p; ++p) total = total + 1;
  }
  return 0;
}

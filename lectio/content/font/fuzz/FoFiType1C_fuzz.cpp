// CFF programs: the whole parse, the encoding's names and the CID map.
#include <cstddef>
#include <cstdint>

#include "content/font/FoFiType1C.h"
#include "core/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The cap of 1 MiB also keeps the size within int for the cast below.
  if (size > (1 << 20)) return 0;
  FoFiType1C* font = FoFiType1C::make(data, static_cast<int>(size));
  if (!font) return 0;
  // Being volatile, the total forces the loops to stay, so every byte of the names is really read.
  volatile size_t total = 0;
  for (const char* p = font->getFontName(); *p; ++p) total = total + 1;
  if (const char* const* encoding = font->getBuiltinEncoding())
    for (int code = 0; code < 256; ++code)
      if (encoding[code])
        for (const char* p = encoding[code]; *p; ++p) total = total + 1;
  int count;
  memFree(font->getCIDToGIDMap(&count));
  delete font;
  return 0;
}

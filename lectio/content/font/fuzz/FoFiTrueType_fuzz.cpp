// TrueType, OpenType, collection and resource-fork bytes: identified, parsed as
// every face form, and every cmap subtable asked for a spread of codes.
#include <cstddef>
#include <cstdint>

#include "content/font/FoFiTrueType.h"
#include "content/font/FontFileIdentify.h"
#include "core/Memory.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int nextByte(void* arg) {
  auto* in = static_cast<Bytes*>(arg);
  return in->pos < in->size ? in->data[in->pos++] : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  Bytes in{data, size, 0};
  identifyFontStream(nextByte, &in);
  const int length = static_cast<int>(size);
  for (int form = 0; form < 3; ++form) {
    FoFiTrueType* font = FoFiTrueType::make(data, length, form == 1 ? 1 : 0, form == 2);
    if (!font) continue;
    for (int i = 0; i < font->getCmapCount(); ++i) {
      for (int code = 0; code < 0x300; code += 7) font->mapCodeToGID(i, code);
      font->mapCodeToGID(i, 0xf041);
      font->mapCodeToGID(i, 0x1f600);
    }
    font->glyphForName("A");
    font->glyphForName(".notdef");
    int count;
    memFree(font->getCIDToGIDMap(&count));
    delete font;
  }
  return 0;
}

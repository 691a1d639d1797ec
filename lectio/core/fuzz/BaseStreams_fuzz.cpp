// Positions and lengths taken from file content, driven through the memory, file
// and embedded streams. The input is both the data and a script: each 5-byte step
// is an operation and a 32-bit argument. Last, the bytes are read as text lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/EmbedStream.h"
#include "core/FileHelpers.h"
#include "core/FileStream.h"
#include "core/MemStream.h"

namespace {

uint32_t argumentAt(const uint8_t* p) {
  return static_cast<uint32_t>(p[1]) << 24 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 8 | p[4];
}

void step(BaseStream* s, uint8_t op, uint32_t arg) {
  char buffer[300];
  PdfObject dict;
  switch (op % 10) {
    case 0:
      s->reset();
      break;
    case 1:
      s->setPos(arg, (arg & 1) ? -1 : 0);
      break;
    case 2:
      s->moveStart(static_cast<int>(arg));
      break;
    case 3:
      s->readBlock(buffer, static_cast<int>(arg % sizeof(buffer)));
      break;
    case 4:
      s->getLine(buffer, static_cast<int>(arg % sizeof(buffer)));
      break;
    case 5:
      s->discardChars(arg % 5000);
      break;
    case 6:
      s->getChar();
      s->lookChar();
      break;
    case 7: {
      std::unique_ptr<BaseStream> sub(s->makeSubStream(arg, arg & 1, arg >> 8, dict.initNull()));
      if (sub) {
        sub->reset();
        while (sub->readBlock(buffer, sizeof(buffer)) > 0) {
        }
      }
      break;
    }
    case 8: {
      EmbedStream embed(s, dict.initNull(), arg & 1, arg >> 1);
      embed.readBlock(buffer, static_cast<int>(arg % sizeof(buffer)));
      std::unique_ptr<Stream> copy(embed.copy());
      copy->getChar();
      break;
    }
    case 9: {
      std::unique_ptr<Stream> copy(s->copy());
      copy->reset();
      copy->getPos();
      break;
    }
  }
  s->getPos();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1 << 16)) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  PdfObject dict;
  MemStream whole(bytes, 0, static_cast<unsigned>(size), dict.initNull());
  FILE* file = fmemopen(const_cast<char*>(bytes), size, "rb");
  if (!file) return 0;
  {
    FileStream fileStream(file, 0, false, 0, dict.initNull());
    for (size_t i = 0; i + 5 <= size && i < 5 * 64; i += 5) {
      step(&whole, data[i], argumentAt(data + i));
      step(&fileStream, data[i], argumentAt(data + i));
    }
  }
  // The same bytes as a text file read line by line (configuration files).
  std::rewind(file);
  char line[64];
  while (readLine(line, static_cast<int>(1 + data[0] % sizeof(line)), file)) {
  }
  std::fclose(file);
  return 0;
}

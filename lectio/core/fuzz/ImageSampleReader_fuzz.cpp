// Image rows of arbitrary data. The first three bytes choose width, components and
// depth; the rest is the data.
#include <cstddef>
#include <cstdint>

#include "core/ImageSampleReader.h"
#include "core/MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int width = data[0] == 0xff ? 0x7fffffff : data[0];
  const int components = data[1] % 34;
  const int bits = data[2] % 18;
  PdfObject dict;
  MemStream s(reinterpret_cast<const char*>(data), 3, static_cast<unsigned>(size - 3),
              dict.initNull());
  ImageSampleReader reader(&s, width, components, bits);
  reader.reset();
  unsigned char pixel[64];
  while (reader.nextPixel(pixel)) {
  }
  reader.reset();
  while (reader.nextLine()) {
  }
  reader.close();
  return 0;
}

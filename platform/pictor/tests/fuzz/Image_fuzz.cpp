// Decodes arbitrary bytes as a picture.
#include <cstddef>
#include <cstdint>

#include "pictor/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Aggplus::CImage image;
  image.Decode(data, size);
  return 0;
}

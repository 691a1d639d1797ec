// Reads the size of arbitrary bytes taken as the head of a JPEG or JPEG 2000 file.
#include <cstddef>
#include <cstdint>

#include "pictor/PictureInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NSImages::CPictureInfo info;
  NSImages::ReadPictureInfo(data, size, &info);
  return 0;
}

// Decodes arbitrary bytes with the TIFF decoder alone (no format sniffing in front).
#include <cstddef>
#include <cstdint>

#include "ImageDecoders_p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NSPictorDecode::Raster raster;
  NSPictorDecode::DecodeTiff(data, size, raster);
  return 0;
}

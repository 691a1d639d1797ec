// Decodes arbitrary bytes with the GIF decoder alone (no format sniffing in front).
#include <cstddef>
#include <cstdint>

#include "ImageDecoders_p.h"

namespace {

// Pictures whose logical screen passes 2^22 pixels are skipped: their decoding only
// allocates and clears the canvas (refusals beyond the picture limit are unit-tested), which
// would slow the run to a few inputs a second. The screen size sits at bytes 6 to 9.
bool Small(const uint8_t* data, size_t size) {
  if (size < 10) return true;
  const uint64_t width = data[6] | data[7] << 8, height = data[8] | data[9] << 8;
  return width * height <= (uint64_t(1) << 22);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Small(data, size)) return 0;
  NSPictorDecode::Raster raster;
  NSPictorDecode::DecodeGif(data, size, raster);
  return 0;
}

// Decodes arbitrary bytes with the BMP decoder alone (no format sniffing in front).
#include <cstddef>
#include <cstdint>

#include "ImageDecoders_p.h"

namespace {

// Pictures declaring more than 2^18 pixels are skipped: their decoding only allocates and
// fills the canvas (refusals beyond the picture limit are unit-tested), which would slow the
// run to a few inputs a second. Width and height sit at bytes 18 and 22 (16-bit in the
// 12-byte core header).
bool Small(const uint8_t* data, size_t size) {
  if (size < 26) return true;
  const auto u32 = [&](size_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
  };
  uint64_t width = u32(18), height = u32(22);
  if (u32(14) == 12) width &= 0xFFFF, height = u32(20) & 0xFFFF;
  if (int32_t(height) < 0) height = uint64_t(-int64_t(int32_t(height)));
  return width * height <= (uint64_t(1) << 18);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Small(data, size)) return 0;
  NSPictorDecode::Raster raster;
  NSPictorDecode::DecodeBmp(data, size, raster);
  return 0;
}

// The coded bytes of the first strip of a little-endian TIFF, as libtiff's tiffcp writes an
// image in one strip: how the tests and benches take CCITT data that tiffcp encoded.
// Called from any thread; empty for a file that is not such a TIFF.
#pragma once

#include <cstdint>
#include <string>

namespace tifftest {

inline std::string firstStrip(const std::string& tiff) {
  auto u16 = [&](size_t at) {
    return at + 1 < tiff.size()
               ? uint32_t(uint8_t(tiff[at])) | uint32_t(uint8_t(tiff[at + 1])) << 8
               : 0u;
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (tiff.size() < 8 || tiff[0] != 'I') return {};
  const size_t ifd = u32(4);
  uint32_t offset = 0, count = 0;
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    const uint32_t tag = u16(entry), type = u16(entry + 2);
    const uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
    if (tag == 273) offset = value;
    if (tag == 279) count = value;
  }
  return uint64_t(offset) + count <= tiff.size() ? tiff.substr(offset, count) : std::string();
}

}  // namespace tifftest

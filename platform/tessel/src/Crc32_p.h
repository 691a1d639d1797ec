// Not part of the interface: the CRC-32 of zip archives (the polynomial zlib's crc32 uses), the
// one place the zip code computes or checks it. Where the processor has carry-less
// multiplication the bytes are folded 64 at a time; elsewhere, and for short runs, zlib does the
// work. Any thread; no state besides the processor check made once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NSZip {

// The CRC of `data` continued from `crc` (0 to start), as zlib's crc32 answers it.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

// The same through zlib alone; for comparisons.
uint32_t Crc32Plain(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace NSZip

// Not part of the interface: limits shared by the stream decoders.
#ifndef LECTIO_CORE_FILTER_LIMITS_P_H
#define LECTIO_CORE_FILTER_LIMITS_P_H

#include <cstdint>

// Output limit of the LZW and Flate decoders: past this many bytes, data that expanded
// more than kMaxExpansion-fold are taken for a decompression bomb.
constexpr uint64_t kOutputLimitFloor = 50000000;
constexpr uint64_t kMaxExpansion = 250;

inline bool exceedsOutputLimit(uint64_t totalOut, uint64_t inputBytes) {
  return totalOut > kOutputLimitFloor && inputBytes < totalOut / kMaxExpansion;
}

#endif  // LECTIO_CORE_FILTER_LIMITS_P_H

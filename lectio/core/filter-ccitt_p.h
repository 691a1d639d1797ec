// Not part of the interface: code tables of the CCITT fax decoder.
#ifndef LECTIO_CORE_FILTER_CCITT_P_H
#define LECTIO_CORE_FILTER_CCITT_P_H

#include <cstdint>

// A decoded code: its length in bits (0 where no code matches) and its value, which is a
// run length, kCCITTEndOfLine, or for two-dimensional codes a CCITTMode.
struct CCITTCode {
  int16_t bits;
  int16_t value;
};

constexpr int kCCITTEndOfLine = -2;

enum CCITTMode : int16_t {
  ccittPass,
  ccittHorizontal,
  ccittVertical0,
  ccittVerticalR1,
  ccittVerticalL1,
  ccittVerticalR2,
  ccittVerticalL2,
  ccittVerticalR3,
  ccittVerticalL3,
};

// Indexed by the next 12 bits (white runs), 13 bits (black runs) or 7 bits (modes).
const CCITTCode* ccittWhiteTable();
const CCITTCode* ccittBlackTable();
const CCITTCode* ccittModeTable();

#endif  // LECTIO_CORE_FILTER_CCITT_P_H

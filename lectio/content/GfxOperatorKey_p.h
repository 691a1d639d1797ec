// Not part of the interface: a content operator's name of one to three bytes as an
// integer, first byte highest, so that keys compare as the names' bytes do; 0 for any other
// name (no operator is longer). Comparing keys spares a string comparison per operator.
#ifndef LECTIO_CONTENT_GFXOPERATORKEY_P_H
#define LECTIO_CONTENT_GFXOPERATORKEY_P_H

#include <cstdint>

constexpr uint32_t gfxOperatorKey(const char* name) {
  uint32_t key = 0;
  for (int i = 0; i < 4; ++i) {
    if (name[i] == '\0') return i == 0 ? 0 : key << (8 * (3 - i));
    key = key << 8 | static_cast<uint8_t>(name[i]);
  }
  return 0;
}

#endif  // LECTIO_CONTENT_GFXOPERATORKEY_P_H

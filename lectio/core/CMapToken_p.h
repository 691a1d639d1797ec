// Not part of the interface: one token of CMap text as the CMap and ToUnicode
// readers take it (at most 255 bytes), and the hex digits both read.
#ifndef LECTIO_CORE_CMAPTOKEN_P_H
#define LECTIO_CORE_CMAPTOKEN_P_H

#include <cstring>

#include "core/CMapTokenizer.h"

struct CMapToken {
  static constexpr int size = 256;
  char text[size];
  int length = 0;
  bool read(CMapTokenizer& tokens) { return tokens.nextToken(text, size, &length); }
  bool is(const char* word) const { return !std::strcmp(text, word); }
  bool bracketed() const { return length >= 2 && text[0] == '<' && text[length - 1] == '>'; }
};

// 0..15, or -1 for a byte that is no hex digit.
inline int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One to eight hex digits and nothing else, as a value.
inline bool hexNumber(const char* text, int length, unsigned* value) {
  if (length < 1 || length > 8) return false;
  unsigned v = 0;
  for (int i = 0; i < length; ++i) {
    const int digit = hexDigitValue(text[i]);
    if (digit < 0) return false;
    v = v << 4 | static_cast<unsigned>(digit);
  }
  *value = v;
  return true;
}

#endif  // LECTIO_CORE_CMAPTOKEN_P_H

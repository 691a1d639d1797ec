// Not part of the interface: one token of CMap text as the CMap and ToUnicode
// readers take it (at most 255 bytes), and hex numbers.
#ifndef LECTIO_CORE_CMAPTOKEN_P_H
#define LECTIO_CORE_CMAPTOKEN_P_H

#include <cstring>

#include "core/CMapTokenizer.h"
#include "core/HexDigit.h"

struct CMapToken {
  static constexpr int size = 256;
  char text[size];
  int length = 0;
  bool read(CMapTokenizer& tokens) { return tokens.nextToken(text, size, &length); }
  bool is(const char* word) const { return !std::strcmp(text, word); }
  bool bracketed() const { return length >= 2 && text[0] == '<' && text[length - 1] == '>'; }
};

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

// Not part of the interface: the value of one hex digit, for every reader of hex text.
// Any thread; pure.
#ifndef LECTIO_CORE_HEXDIGIT_H
#define LECTIO_CORE_HEXDIGIT_H

// 0..15, or -1 for a byte that is no hex digit.
inline int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

#endif

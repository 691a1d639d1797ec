/*
 * Converts between single code points and their encoded bytes. The GString decoders read at the
 * caller's position and move it past what they used, so a caller can loop until they return false.
 * Both UTF-16 forms share decodeUtf16 and differ only in byte order. Malformed UTF-8 is no
 * failure: the byte comes back as its own value.
 */
#include "core/UnicodeConversion.h"

#include "core/GString.h"

int encodeUtf8(unsigned c, char* buffer, int bufferSize) {
  int n;
  if (c < 0x80) {
    n = 1;
  } else if (c < 0x800) {
    n = 2;
  } else if (c < 0x10000) {
    n = 3;
  } else if (c <= 0x10ffff) {
    n = 4;
  } else {
    return 0;
  }
  // Tested before the first write, so a short buffer stays untouched.
  if (bufferSize < n) return 0;
  static const unsigned char leads[] = {0, 0, 0xc0, 0xe0, 0xf0};
  // Fills from the last byte back, six bits at a time: 0x20AC gives AC, then 82, and leaves 2 for
  // the lead byte E2.
  for (int i = n - 1; i > 0; --i) {
    buffer[i] = static_cast<char>(0x80 | (c & 0x3f));
    c >>= 6;
  }
  buffer[0] = static_cast<char>(n == 1 ? c : (leads[n] | c));
  return n;
}

bool GString::decodeUtf8Char(int* pos, unsigned* codePoint) const {
  const int p = *pos;
  if (p < 0 || p >= length_) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes_);
  const unsigned b = s[p];
  // Lead byte ranges, each with its continuation count and payload mask.
  int continuations;
  unsigned value;
  if (b < 0x80) {
    continuations = 0;
    value = b;
  } else if (b < 0xe0) {
    continuations = 1;
    value = b & 0x1f;
  } else if (b < 0xf0) {
    continuations = 2;
    value = b & 0x0f;
  } else if (b < 0xf8) {
    continuations = 3;
    value = b & 0x07;
  } else if (b < 0xfc) {
    continuations = 4;
    value = b & 0x03;
  } else if (b < 0xfe) {
    // Forms of five and six bytes are read too, so the value can exceed what encodeUtf8 accepts.
    continuations = 5;
    value = b & 0x01;
  } else {
    continuations = 0;
    value = b;
  }
  // -1 marks a sequence cut off by the end of the string; the loop below sets it for a wrong
  // continuation byte.
  if (continuations > length_ - p - 1) continuations = -1;
  for (int i = 1; continuations > 0 && i <= continuations; ++i) {
    if ((s[p + i] & 0xc0) != 0x80) continuations = -1;
  }
  // A single byte and a broken sequence both use up one byte, so decoding resumes right after it.
  if (continuations <= 0) {
    *codePoint = b;
    *pos = p + 1;
    return true;
  }
  for (int i = 1; i <= continuations; ++i) value = (value << 6) | (s[p + i] & 0x3f);
  *codePoint = value;
  *pos = p + 1 + continuations;
  return true;
}

namespace {

bool decodeUtf16(const unsigned char* s, int length, int* pos, unsigned* codePoint,
                 bool bigEndian) {
  const int p = *pos;
  // A lone last byte is no unit: the result is false and pos stays.
  if (p < 0 || length - p < 2) return false;
  auto unit = [&](int at) {
    return bigEndian ? (s[at] << 8) | s[at + 1] : (s[at + 1] << 8) | s[at];
  };
  const unsigned u = static_cast<unsigned>(unit(p));
  *codePoint = u;
  *pos = p + 2;
  // D835 DC00 gives 0x35 * 0x400 + 0 + 0x10000 = 0x1D400. A high surrogate at the very end is
  // returned unchanged.
  if (u >= 0xd800 && u <= 0xdbff && length - p >= 4) {
    const unsigned u2 = static_cast<unsigned>(unit(p + 2));
    if (u2 >= 0xdc00 && u2 <= 0xdfff) {
      *codePoint = (u - 0xd800) * 0x400 + (u2 - 0xdc00) + 0x10000;
      *pos = p + 4;
    } else {
      // A high surrogate without its pair: the unit after it stays a character of its own.
      *codePoint = 0xfffd;
    }
  }
  return true;
}

}  // namespace

bool GString::decodeUtf16BE(int* pos, unsigned* codePoint) const {
  return decodeUtf16(reinterpret_cast<const unsigned char*>(bytes_), length_, pos, codePoint, true);
}

bool GString::decodeUtf16LE(int* pos, unsigned* codePoint) const {
  return decodeUtf16(reinterpret_cast<const unsigned char*>(bytes_), length_, pos, codePoint,
                     false);
}

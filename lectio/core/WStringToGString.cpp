/*
 * Writes a wide string as UTF-8, one code point at a time, whether wchar_t holds UTF-16 units or
 * whole code points.
 */
#include "core/WStringToGString.h"

#include "core/GString.h"
#include "core/UnicodeConversion.h"

GString* WStringToGString(const std::wstring& text) {
  GString* out = new GString();
  char bytes[4];
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned c = static_cast<unsigned>(text[i]);
    // Text that came through UTF-16 may still hold pairs; join them.
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size()) {
      const unsigned low = static_cast<unsigned>(text[i + 1]);
      if (low >= 0xdc00 && low < 0xe000) {
        c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        // The low half is used up.
        ++i;
      }
    }
    // Four bytes hold the longest form encodeUtf8 writes.
    out->append(bytes, encodeUtf8(c, bytes, 4));
  }
  return out;
}

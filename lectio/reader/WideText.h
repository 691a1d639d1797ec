// Appending ASCII text and numbers to the reader front's wide strings, in the C
// locale whatever the process locale.
#ifndef LECTIO_READER_WIDETEXT_H
#define LECTIO_READER_WIDETEXT_H

#include <charconv>
#include <string>

#include <tessel/LocaleFreeText.h>

inline void appendAscii(std::wstring& out, const char* text) {
  for (; *text; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
}

inline void appendInteger(std::wstring& out, long long value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

// "%f": six decimals.
inline void appendFixed(std::wstring& out, double value) {
  const std::string text = NSLocaleFree::FormatFixed(value);
  out.append(text.begin(), text.end());
}

#endif  // LECTIO_READER_WIDETEXT_H

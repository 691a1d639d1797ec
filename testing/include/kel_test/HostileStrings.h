// The one list of hostile strings that every boundary test drives: text that crosses into
// another component, library, format or process must arrive unchanged (compared as code
// points) or be refused with a clear error, never as a different or shortened text.
// Rows are wide text (code points on Linux); the lone-surrogate row holds a value that
// no UTF encoding can carry, so a boundary either refuses it or gives U+FFFD for it.
// Pure data; any thread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kel_test {

struct HostileString {
  const char* name;
  std::wstring text;
};

// A character past 64 KB shows a text cut at a 16-bit length.
inline std::wstring LongHostileText() {
  std::wstring text;
  while (text.size() < 65536) text += L"long \u00e9\u4e2d\U0001F600 ";
  return text + L"end";
}

inline const std::vector<HostileString>& HostileStrings() {
  static const std::vector<HostileString> rows = {
      {"beyond the BMP", L"smile \U0001F600 and \U00010348"},
      {"lone surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"b"},
      {"NUL", std::wstring(L"a\0b", 3)},
      {"CR", L"a\rb"},
      {"LF", L"a\nb"},
      {"TAB", L"a\tb"},
      {"slash", L"a/b"},
      {"backslash", L"a\\b"},
      {"colon", L"a:b"},
      {"percent", L"a%20b%"},
      {"quotes", L"a\"b'c"},
      {"markup", L"<&amp;>"},
      {"right-to-left mark", L"a\u200Fb"},
      {"combining sequence", L"e\u0301\u0323"},
      {"64 KB", LongHostileText()},
  };
  return rows;
}

// True for the row that no UTF encoding can carry.
inline bool HoldsLoneSurrogate(const std::wstring& text) {
  for (wchar_t c : text)
    if (c >= 0xD800 && c <= 0xDFFF) return true;
  return false;
}

// The text with each surrogate code point as U+FFFD: what a sound boundary that does not
// refuse the lone-surrogate row hands over.
inline std::wstring WithSurrogatesReplaced(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  return text;
}

// The text as code points in lower-case hex, one space after each: the form in which a
// judge outside the program (a Python script) hands text back for comparison.
inline std::string HexCodePoints(const std::wstring& text) {
  std::string out;
  char hex[16];
  for (wchar_t c : text) {
    std::snprintf(hex, sizeof hex, "%x ", static_cast<unsigned>(c));
    out += hex;
  }
  return out;
}

}  // namespace kel_test

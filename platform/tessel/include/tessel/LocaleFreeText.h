// Numbers and ASCII case as text, the same under every process locale. A host may call
// setlocale before it loads us (every Qt program does); printf's "%f", strtod, atof,
// std::to_string(double), tolower and strcasecmp then follow its decimal comma or its
// Turkish dotless i, and files, scripts and names change with the desktop. Use these instead.
//
// Every function is pure and thread-safe; none fails or throws.
#pragma once

#include <cstddef>
#include <string>

namespace NSLocaleFree {

// Fixed notation with `decimals` digits after the point, as "%.Nf" writes in the C locale
// ("%f" is 6); `decimals` is held to 0..100. NaN and infinities are written nan, inf, -inf.
std::string FormatFixed(double value, int decimals = 6);
// As "%.Ng" writes in the C locale ("%g" is 6 significant digits); `digits` is held to 1..100.
std::string FormatGeneral(double value, int digits = 6);
// The shortest text that reads back as the same double (0.5, 1e+300).
std::string FormatShortest(double value);

// Reads a number as strtod does in the C locale: leading white space, a sign, decimals with
// a point, an exponent, hexadecimal, inf and nan. Answers the value (0 when there is none,
// like atof) and, through `used`, how many characters it read (0 when there is none).
double ParseDouble(const char* text, size_t* used = nullptr);
inline double ParseDouble(const std::string& text, size_t* used = nullptr) {
  return ParseDouble(text.c_str(), used);
}

// A..Z to a..z and back; every other character, also non-ASCII ones, unchanged.
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
constexpr wchar_t AsciiLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
}
constexpr wchar_t AsciiUpper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
}
// C's character classes as the C locale has them, whatever the process locale: a
// single-byte host locale counts letters and spaces past ASCII in too.
constexpr bool AsciiSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool AsciiAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool AsciiDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool AsciiAlnum(int c) { return AsciiAlpha(c) || AsciiDigit(c); }
std::string AsciiLower(std::string text);
std::string AsciiUpper(std::string text);
std::wstring AsciiLower(std::wstring text);
std::wstring AsciiUpper(std::wstring text);
// Equal when only the case of ASCII letters differs; at most `count` characters when given.
bool EqualsIgnoringAsciiCase(const char* left, const char* right, size_t count = size_t(-1));

}  // namespace NSLocaleFree

// Locale-free numbers and ASCII case; see LocaleFreeText.h.
#include <tessel/LocaleFreeText.h>

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

namespace NSLocaleFree {

namespace {

// When the buffer is too short, std::to_chars sets an error and the text up to ptr is not a
// number, so the answer is an empty string rather than a truncated value.
std::string Written(const char* begin, std::to_chars_result result) {
  return result.ec == std::errc() ? std::string(begin, static_cast<const char*>(result.ptr))
                                  : std::string();
}

// Made once and never freed: strtod_l needs it for the life of the process.
locale_t CLocale() {
  // May be null if newlocale fails; ParseDouble tests for that and falls back to std::from_chars.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return c;
}

template <typename String>
String Mapped(String text, typename String::value_type (*map)(typename String::value_type)) {
  for (auto& c : text) c = map(c);
  return text;
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
  // 309 digits before the point and 100 after.
  char buffer[420];
  // The clamp keeps the longest result, a sign, 309 digits, the point and 100 decimals, at 411
  // characters, inside the buffer. A request for -1 decimals gives 0, and 250 gives 100.
  const int digits = decimals < 0 ? 0 : decimals > 100 ? 100 : decimals;
  return Written(buffer, std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::fixed, digits));
}

std::string FormatGeneral(double value, int digits) {
  char buffer[420];
  // Counts significant digits, not decimals, hence the lower bound of 1.
  const int precision = digits < 1 ? 1 : digits > 100 ? 100 : digits;
  return Written(buffer, std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::general, precision));
}

std::string FormatShortest(double value) {
  // The shortest form that reads back as the same double takes at most 24 characters, as in
  // -2.2250738585072014e-308.
  char buffer[32];
  return Written(buffer, std::to_chars(buffer, buffer + sizeof buffer, value));
}

// On return `used` holds the characters consumed, leading white space included, or 0 when no
// number was found: "12.5pt" gives 12.5 and 4.
double ParseDouble(const char* text, size_t* used) {
  if (used) *used = 0;
  if (!text) return 0;
  char* end = const_cast<char*>(text);
  const locale_t c = CLocale();
  double value = 0;
  if (c) {
    value = strtod_l(text, &end, c);
  } else {
    // Without a C locale object: plain decimals only.
    const char* at = text;
    while (*at == ' ' || (*at >= '\t' && *at <= '\r')) ++at;
    // std::from_chars takes no leading plus, so it is skipped here, but not in "+-5", which would
    // otherwise read as -5.
    if (*at == '+' && at[1] != '-') ++at;
    const auto result = std::from_chars(at, at + std::char_traits<char>::length(at), value);
    if (result.ec == std::errc()) end = const_cast<char*>(result.ptr);
  }
  if (used) *used = static_cast<size_t>(end - text);
  return end == text ? 0 : value;
}

std::string AsciiLower(std::string text) {
  return Mapped<std::string>(text, AsciiLower);
}
std::string AsciiUpper(std::string text) {
  return Mapped<std::string>(text, AsciiUpper);
}
std::wstring AsciiLower(std::wstring text) {
  return Mapped<std::wstring>(text, AsciiLower);
}
std::wstring AsciiUpper(std::wstring text) {
  return Mapped<std::wstring>(text, AsciiUpper);
}

// Two strings that end together before `count` are equal. The first difference stops the loop, so
// nothing is read past the end of the shorter string.
bool EqualsIgnoringAsciiCase(const char* left, const char* right, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (AsciiLower(left[i]) != AsciiLower(right[i])) return false;
    if (!left[i]) return true;
  }
  return true;
}

}  // namespace NSLocaleFree

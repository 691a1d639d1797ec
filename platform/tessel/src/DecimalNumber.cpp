#include <tessel/DecimalNumber.h>

#include <tessel/LocaleFreeText.h>

#include <charconv>
#include <cmath>

namespace NSLocaleFree {

double ParseDecimalNumber(const char* text, size_t* used) {
  if (used) *used = 0;
  if (!text) return 0;
  const char* at = text;
  while (AsciiSpace(static_cast<unsigned char>(*at))) ++at;
  const char* start = at;
  if (*at == '+' || *at == '-') ++at;
  const char* digits = at;
  while (AsciiDigit(*at)) ++at;
  bool any = at != digits;
  if (*at == '.') {
    const char* fraction = ++at;
    while (AsciiDigit(*at)) ++at;
    any = any || at != fraction;
  }
  if (!any) return 0;
  if (*at == 'e' || *at == 'E') {
    const char* exponent = at + 1;
    if (*exponent == '+' || *exponent == '-') ++exponent;
    if (AsciiDigit(*exponent)) {
      at = exponent;
      while (AsciiDigit(*at)) ++at;
    }
  }
  // from_chars takes no '+'; the span is a checked decimal, so it reads all of it.
  const char* first = *start == '+' ? start + 1 : start;
  double value = 0;
  const std::from_chars_result result = std::from_chars(first, at, value);
  if (result.ec != std::errc() || result.ptr != at || !std::isfinite(value)) return 0;
  if (used) *used = static_cast<size_t>(at - text);
  return value;
}

bool ReadDecimalNumber(const std::string& text, double* value) {
  size_t used = 0;
  const double read = ParseDecimalNumber(text, &used);
  if (text.empty() || AsciiSpace(static_cast<unsigned char>(text[0])) || used != text.size())
    return false;
  *value = read;
  return true;
}

}  // namespace NSLocaleFree

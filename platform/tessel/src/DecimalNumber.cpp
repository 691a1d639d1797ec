#include <tessel/DecimalNumber.h>

#include <tessel/LocaleFreeText.h>

#include <charconv>
#include <cmath>

namespace NSLocaleFree {
namespace {

// Whether a checked decimal (digits with an optional point, then an optional exponent) lies
// below one in magnitude: its first significant digit stands after the point once the exponent
// is applied. A number out of the double range is either too small or too large, and this
// tells which.
bool BelowOne(const char* digits, const char* end) {
  constexpr long long kFar = 1000000000000000LL;  // past any digit count a text can have
  long long order = 0;                            // the power of ten of the first significant digit
  bool found = false, point = false;
  const char* at = digits;
  for (; at != end && *at != 'e' && *at != 'E'; ++at) {
    if (*at == '.') {
      point = true;
    } else if (!found) {
      if (point) --order;
      found = *at != '0';
    } else if (!point) {
      ++order;
    }
  }
  if (!found) return true;
  long long exponent = 0;
  if (at != end) {
    for (const char* e = at + 1; e != end; ++e)
      if (AsciiDigit(*e) && exponent < kFar) exponent = exponent * 10 + (*e - '0');
    if (at[1] == '-') exponent = -exponent;
  }
  return order + exponent < 0;
}

}  // namespace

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
  if (result.ec == std::errc::result_out_of_range && result.ptr == at && BelowOne(digits, at)) {
    value = *start == '-' ? -0.0 : 0.0;  // too small to hold: zero, as strtod reads it
  } else if (result.ec != std::errc() || result.ptr != at || !std::isfinite(value)) {
    return 0;
  }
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

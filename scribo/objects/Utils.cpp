/*
 * Formats numbers as decimal text for PDF tokens, reads such text back, and offers small bit,
 * memory and C string helpers. The formatters fill a buffer of the caller and answer the position
 * after the last character, which callers use to get the length. Reals are written in fixed
 * notation, since PDF has no exponent syntax.
 */
#include "Utils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Scribo {
namespace {

constexpr double kRealLimit = 3.4028234663852886e38;
// Beyond this a whole number is no PDF integer: readers overflow on it (qpdf drops the object,
// mutool wraps it), so it keeps a point and is read as a real.
constexpr uint64_t kIntegerMax = 2147483647;

char* EndAsReal(char* out, char* end) {
  for (const char* p = ".0"; *p && out < end; ++p) *out++ = *p;
  return out;
}

// When room runs out the trailing digits are lost, so the caller's buffer must fit the whole
// number.
char* WriteDigits(char* buffer, uint64_t value, char* end) {
  char digits[24];
  auto [last, ec] = std::to_chars(digits, digits + sizeof(digits), value);
  (void)ec;
  for (const char* p = digits; p < last && buffer < end; ++p) *buffer++ = *p;
  return buffer;
}

}  // namespace

char* UtilsRealToStr(char* buffer, double value, char* end) {
  if (buffer >= end) return buffer;
  // NaN would pass both range checks below, and converting it to an integer is undefined.
  if (std::isnan(value)) value = 0;
  if (value < -kRealLimit) value = -kRealLimit;
  if (value > kRealLimit) value = kRealLimit;
  char* out = buffer;
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  // Adding half a unit of the fifth decimal and truncating rounds the value. The integer part
  // comes from the rounded sum so that a carry reaches it: 0.999996 gives "1".
  const double rounded = value + 0.000005;
  // The cast to uint64_t below is defined only for values under 2^64, so larger ones must leave
  // here.
  if (rounded >= 9.0e18) {
    // Far beyond five decimals of precision: the whole number, exactly as the double holds it.
    auto [last, ec] = std::to_chars(out, end, value, std::chars_format::fixed, 0);
    out = ec == std::errc() ? EndAsReal(last, end) : out;
    if (out < end) *out = 0;
    return out;
  }
  // The integer part is truncated to 64 bits rather than 32, so large magnitudes keep their
  // digits instead of wrapping.
  const uint64_t integer = static_cast<uint64_t>(rounded);
  const float fraction = static_cast<float>(value - static_cast<double>(integer) + 0.000005);
  int32_t decimals = static_cast<int32_t>(fraction * 100000.0f);
  if (decimals < 0) decimals = 0;
  // Rounding to float can lift a fraction just below 1 to 1.0, which would give 100000 and a sixth
  // digit.
  if (decimals > 99999) decimals = 99999;

  out = WriteDigits(out, integer, end);
  char text[6] = {'.', '0', '0', '0', '0', '0'};
  for (int i = 5; i >= 1; --i) {
    text[i] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  int keep = 6;
  while (keep > 1 && text[keep - 1] == '0') --keep;
  // Only the point is left, so it is dropped: 3.0 gives "3". Above kIntegerMax one zero stays, as
  // in "3000000000.0".
  if (keep == 1) keep = integer > kIntegerMax ? 2 : 0;
  for (int i = 0; i < keep && out < end; ++i) *out++ = text[i];
  if (out < end) *out = 0;
  return out;
}

char* UtilsScaleToStr(char* buffer, double value, char* end) {
  const double size = std::fabs(value);
  if (!(size < 0.1) || size == 0) return UtilsRealToStr(buffer, value, end);
  // Keeps five significant digits: for 0.00012345 the logarithm floors to -4, giving 8 decimals,
  // where UtilsRealToStr would write 0.00012.
  const int decimals = std::min(24, 4 - static_cast<int>(std::floor(std::log10(size))));
  auto [last, ec] = std::to_chars(buffer, end, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return UtilsRealToStr(buffer, value, end);
  while (last > buffer && last[-1] == '0') --last;
  if (last > buffer && last[-1] == '.') --last;
  if (last < end) *last = 0;
  return last;
}

// Goes through the shortest text that identifies the float, so 0.1f becomes 0.1 and not
// 0.10000000149.
double UtilsWidenFloat(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof(text), value);
  double wide = value;
  std::from_chars(text, written.ptr, wide);
  return wide;
}

// Gives the number a reader gets back from the written text: 0.333333333 becomes 0.33333.
double UtilsRealAsWritten(double value) {
  char text[kRealTextMax];
  char* end = UtilsRealToStr(text, value, text + sizeof(text));
  double read = 0;
  std::from_chars(text, end, read);
  return read;
}

// `width` counts the ending zero byte: 42 with width 11 gives "0000000042". Digits that do not fit
// are dropped from the front.
char* UtilsUIToA(char* buffer, int64_t value, int width) {
  if (width < 1) return buffer;
  if (value < 0) value = 2147483647;
  const int digits = width - 1;
  for (int i = digits - 1; i >= 0; --i) {
    buffer[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  buffer[digits] = 0;
  return buffer + digits;
}

char* UtilsIToA(char* buffer, int32_t value, char* end) {
  if (buffer >= end) return buffer;
  // Negating in 64 bits cannot overflow.
  int64_t wide = value;
  if (value == INT32_MIN) wide = -2147483647;
  char* out = buffer;
  if (wide < 0) {
    *out++ = '-';
    wide = -wide;
  }
  out = WriteDigits(out, static_cast<uint64_t>(wide), end);
  if (out < end) *out = 0;
  return out;
}

// Shifting a 32-bit value by 32 or more is undefined, so such bit numbers change nothing.
uint32_t ToggleBit(uint32_t flags, uint32_t n) {
  return n < 32 ? flags ^ (1u << n) : flags;
}

// The length check permits null pointers with a zero length, which memcpy itself does not.
void UtilsMemCpy(void* to, const void* from, size_t length) {
  if (length) std::memcpy(to, from, length);
}

void UtilsMemSet(void* to, uint8_t value, size_t length) {
  if (length) std::memset(to, value, length);
}

// Cuts the text to leave room for the ending zero and answers the position of that zero, so calls
// can be chained. Null text counts as empty.
char* UtilsStrCpy(char* to, const char* text, char* end) {
  if (to >= end) return to;
  if (text) {
    while (*text && to < end - 1) *to++ = *text++;
  }
  *to = 0;
  return to;
}

size_t UtilsStrLen(const char* text, long maximum) {
  if (!text) return 0;
  size_t length = 0;
  while (text[length] && (maximum < 0 || length < static_cast<size_t>(maximum))) ++length;
  return length;
}

}  // namespace Scribo

// Small number-to-text and memory helpers used across the writer: object headers,
// cross-reference lines, dates and real numbers in content streams.
//
// All functions are pure, thread-safe and independent of the process locale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Scribo {

// Longest text UtilsRealToStr can produce, terminating zero included.
constexpr size_t kRealTextMax = 64;

// Writes `value` as PDF real text: at most five decimals, trailing zeros and a trailing
// point dropped (595.276, 0.33333, -0), except that a whole number past 2147483647 keeps
// ".0" so that readers take it as a real, not an integer they cannot hold. Writes a terminating zero when room is left.
// Answers the position after the text. `end` points one past the last usable byte.
char* UtilsRealToStr(char* buffer, double value, char* end);

// Writes `value` like UtilsRealToStr, except that a value under 0.1 in size keeps five
// significant digits (up to 24 decimals, still without an exponent): for a matrix's scale,
// where five decimals would write 1e-6 as 0 and 3e-6 a third off.
char* UtilsScaleToStr(char* buffer, double value, char* end);

// The number a reader takes from the text UtilsRealToStr writes for `value`: what positions
// computed from written operands must use, so that rounding does not add up along a run.
double UtilsRealAsWritten(double value);

// The float's shortest decimal form as a double: a real stored from 841.89 is written as
// 841.89, not as the 841.89001 that the float's exact binary value would give.
double UtilsWidenFloat(float value);

// Writes exactly `width - 1` decimal digits, zero-padded on the left (the lowest digits when
// the value is longer), and a terminating zero; a negative value is written as 2147483647.
// Answers the position of the zero. `width` must be at least 1.
char* UtilsUIToA(char* buffer, int64_t value, int width);

// Decimal text with "-" for negatives; INT32_MIN is written as -2147483647.
// Answers the position after the text (a terminating zero follows when room is left).
char* UtilsIToA(char* buffer, int32_t value, char* end);

// Inverts bit `n` of the word when n < 32.
uint32_t ToggleBit(uint32_t flags, uint32_t n);

void UtilsMemCpy(void* to, const void* from, size_t length);
void UtilsMemSet(void* to, uint8_t value, size_t length);
// Copies up to the first zero byte, stopping before `end`, and always terminates.
// A null text gives the empty text. Answers the position of the terminating zero.
char* UtilsStrCpy(char* to, const char* text, char* end);
// Length up to the first zero byte, at most `maximum` when it is not negative; 0 for null.
size_t UtilsStrLen(const char* text, long maximum);

}  // namespace Scribo

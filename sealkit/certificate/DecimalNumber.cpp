/*
 * Adds and multiplies signed integers of any length, held as decimal text with the most
 * significant digit first and a separate sign flag. Results go through the constructor that strips
 * leading zeros and clears the sign of zero, so each value has one form, and comparing magnitudes
 * relies on that. Addition turns into adding or subtracting magnitudes depending on the signs, and
 * the byte constructor is built on both operators. Digit strings must hold only the characters 0
 * to 9, as nothing here checks them.
 */
#include "DecimalNumber_p.h"

#include <algorithm>

namespace sealkit {
namespace {

std::string Trim(std::string digits) {
  const size_t first = digits.find_first_not_of('0');
  // Empty or all-zero text becomes "0", so a number never has an empty digit string.
  return first == std::string::npos ? "0" : digits.substr(first);
}

// -1, 0 or 1 as the magnitude of a is below, equal to or above that of b.
int CompareMagnitude(const std::string& a, const std::string& b) {
  // Holds only for trimmed input: more digits then mean a larger number ("100" over "99"), and at
  // equal length text order is numeric order.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a < b ? -1 : a == b ? 0 : 1;
}

std::string AddMagnitudes(const std::string& a, const std::string& b) {
  std::string sum;
  int carry = 0;
  // The carry keeps the loop going past the longer number: 95 + 7 writes 2, 0 and then the carried
  // 1, reversed to "102".
  for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    int digit = carry;
    if (i < a.size()) digit += a[a.size() - 1 - i] - '0';
    if (i < b.size()) digit += b[b.size() - 1 - i] - '0';
    sum += static_cast<char>('0' + digit % 10);
    carry = digit / 10;
  }
  std::reverse(sum.begin(), sum.end());
  return Trim(sum);
}

// a - b for |a| >= |b|.
std::string SubtractMagnitudes(const std::string& a, const std::string& b) {
  std::string difference;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int digit = a[a.size() - 1 - i] - '0' - borrow;
    if (i < b.size()) digit -= b[b.size() - 1 - i] - '0';
    borrow = digit < 0;
    // `digit` lies between -10 and 9, so adding 10 before the remainder keeps it valid. In 102 - 7
    // the digits come out as 5, 9, 0, and Trim turns "095" into "95".
    difference += static_cast<char>('0' + (digit + 10) % 10);
  }
  std::reverse(difference.begin(), difference.end());
  return Trim(difference);
}

}  // namespace

CDecimalNumber::CDecimalNumber(std::string digits, bool negative)
    : m_digits(Trim(std::move(digits))), m_negative(negative) {
  if (m_digits == "0") m_negative = false;
}

// Widened before negation because the smallest int has no positive counterpart in int.
CDecimalNumber::CDecimalNumber(int value)
    : CDecimalNumber(std::to_string(value < 0 ? -static_cast<long long>(value)
                                              : static_cast<long long>(value)),
                     value < 0) {}

CDecimalNumber::CDecimalNumber(const std::string& digits) : CDecimalNumber(digits, false) {}

CDecimalNumber::CDecimalNumber(const std::vector<unsigned char>& bytes) : m_digits("0") {
  CDecimalNumber value(0);
  const CDecimalNumber base(256);
  // Reads the bytes as an unsigned big-endian number: 01 02 gives 1 * 256 + 2 = 258. No bytes give
  // 0.
  for (unsigned char byte : bytes) value = value * base + CDecimalNumber(static_cast<int>(byte));
  *this = value;
}

CDecimalNumber CDecimalNumber::operator+(const CDecimalNumber& other) const {
  if (m_negative == other.m_negative)
    return CDecimalNumber(AddMagnitudes(m_digits, other.m_digits), m_negative);
  // With different signs the larger magnitude gives its sign to the result: -5 + 3 becomes -(5 -
  // 3) = -2.
  if (CompareMagnitude(m_digits, other.m_digits) >= 0)
    return CDecimalNumber(SubtractMagnitudes(m_digits, other.m_digits), m_negative);
  return CDecimalNumber(SubtractMagnitudes(other.m_digits, m_digits), other.m_negative);
}

CDecimalNumber CDecimalNumber::operator*(const CDecimalNumber& other) const {
  std::string product(m_digits.size() + other.m_digits.size(), '0');
  for (size_t i = m_digits.size(); i-- > 0;) {
    int carry = 0;
    for (size_t j = other.m_digits.size(); j-- > 0;) {
      const size_t at = i + j + 1;
      // At most 9 + 81 + 9 = 99, so the carry stays a single digit.
      const int digit =
          (product[at] - '0') + (m_digits[i] - '0') * (other.m_digits[j] - '0') + carry;
      product[at] = static_cast<char>('0' + digit % 10);
      carry = digit / 10;
    }
    // No earlier row has reached this position, so it still holds '0' and the carry fits.
    product[i] = static_cast<char>(product[i] + carry);
  }
  return CDecimalNumber(product, m_negative != other.m_negative);
}

std::string CDecimalNumber::ToString() const {
  return (m_negative ? "-" : "") + m_digits;
}

}  // namespace sealkit

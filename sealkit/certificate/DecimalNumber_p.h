// Not part of the interface: a signed integer of any size held as decimal text, for the
// serial numbers of store certificates.
#pragma once

#include <string>
#include <vector>

namespace sealkit {

class CDecimalNumber {
 public:
  explicit CDecimalNumber(int value);
  // Decimal digits, most significant first.
  explicit CDecimalNumber(const std::string& digits);
  // An unsigned big-endian number; no bytes give 0.
  explicit CDecimalNumber(const std::vector<unsigned char>& bytes);

  CDecimalNumber operator+(const CDecimalNumber& other) const;
  CDecimalNumber operator*(const CDecimalNumber& other) const;
  // "-" for a negative value, then the digits.
  std::string ToString() const;

 private:
  CDecimalNumber(std::string digits, bool negative);

  std::string m_digits;  // at least one digit, no leading zeros
  bool m_negative = false;
};

}  // namespace sealkit

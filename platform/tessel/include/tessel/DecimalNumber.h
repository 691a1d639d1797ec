// Plain decimal numbers in outside text (pages, CSS, settings, XML, PDF operands): a
// sign, digits with an optional point, an optional exponent, read the same under every
// process locale. Unlike strtod (and NSLocaleFree::ParseDouble) no hexadecimal, inf or
// nan, and no value beyond the double range: what these answer is always finite. A number
// too small for a double reads as zero (of its sign), as strtod reads it.
//
// Pure and thread-safe; nothing fails or throws.
#pragma once

#include <cstddef>
#include <string>

namespace NSLocaleFree {

// Reads after leading white space. Answers the value (0 when there is none) and, through
// `used`, how many characters it read (0 when there is none).
double ParseDecimalNumber(const char* text, size_t* used = nullptr);
inline double ParseDecimalNumber(const std::string& text, size_t* used = nullptr) {
  return ParseDecimalNumber(text.c_str(), used);
}
// True, with the value, when the whole text is one such number (no blanks around it).
bool ReadDecimalNumber(const std::string& text, double* value);

}  // namespace NSLocaleFree

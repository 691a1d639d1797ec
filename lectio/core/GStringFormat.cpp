// The brace-format engine of GString.
#include "core/GString.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Names the C type a conversion reads from the argument list. It picks both the va_arg read in
// takeArgument and the formatter in appendConversion, so a new value needs a case in both
// switches.
enum class ArgType {
  Int,
  UInt,
  Long,
  ULong,
  LongLong,
  ULongLong,
  Double,
  Char,
  CString,
  GStr,
  Width
};

struct Conversion {
  const char* name;
  ArgType type;
  int base;  // 0 for the non-integer conversions
};

// Tried in this order; the first whose name is a prefix of the text wins.
const Conversion conversions[] = {
    {"d", ArgType::Int, 10},          {"x", ArgType::Int, 16},
    {"o", ArgType::Int, 8},           {"b", ArgType::Int, 2},
    {"ud", ArgType::UInt, 10},        {"ux", ArgType::UInt, 16},
    {"uo", ArgType::UInt, 8},         {"ub", ArgType::UInt, 2},
    {"ld", ArgType::Long, 10},        {"lx", ArgType::Long, 16},
    {"lo", ArgType::Long, 8},         {"lb", ArgType::Long, 2},
    {"uld", ArgType::ULong, 10},      {"ulx", ArgType::ULong, 16},
    {"ulo", ArgType::ULong, 8},       {"ulb", ArgType::ULong, 2},
    {"lld", ArgType::LongLong, 10},   {"llx", ArgType::LongLong, 16},
    {"llo", ArgType::LongLong, 8},    {"llb", ArgType::LongLong, 2},
    {"ulld", ArgType::ULongLong, 10}, {"ullx", ArgType::ULongLong, 16},
    {"ullo", ArgType::ULongLong, 8},  {"ullb", ArgType::ULongLong, 2},
    {"f", ArgType::Double, 0},        {"g", ArgType::Double, 0},
    {"c", ArgType::Char, 0},          {"s", ArgType::CString, 0},
    {"t", ArgType::GStr, 0},          {"w", ArgType::Width, 0},
};

// One taken argument; a later conversion may read the same bits as another type.
union Argument {
  int i;
  unsigned u;
  long l;
  unsigned long ul;
  long long ll;
  unsigned long long ull;
  double f;
  const char* s;
  const GString* g;
};

// Takes the list by pointer so that each read moves appendfList's own list forward. The type must
// match what the caller passed, since va_arg cannot check it.
Argument takeArgument(ArgType type, va_list* args) {
  Argument a;
  // Clears the union first, so a later, wider read of a narrower argument meets zeros rather than
  // indeterminate bytes.
  a.ull = 0;
  switch (type) {
    case ArgType::Int:
    case ArgType::Char:
    case ArgType::Width:
      a.i = va_arg(*args, int);
      break;
    case ArgType::UInt:
      a.u = va_arg(*args, unsigned);
      break;
    case ArgType::Long:
      a.l = va_arg(*args, long);
      break;
    case ArgType::ULong:
      a.ul = va_arg(*args, unsigned long);
      break;
    case ArgType::LongLong:
      a.ll = va_arg(*args, long long);
      break;
    case ArgType::ULongLong:
      a.ull = va_arg(*args, unsigned long long);
      break;
    case ArgType::Double:
      a.f = va_arg(*args, double);
      break;
    case ArgType::CString:
      a.s = va_arg(*args, const char*);
      break;
    case ArgType::GStr:
      a.g = va_arg(*args, const GString*);
      break;
  }
  return a;
}

// Room for 64 binary digits and a sign.
constexpr int fieldSize = 65;

// Writes the digits of magnitude right-aligned into field; gives the start index.
int formatInteger(unsigned long long magnitude, bool negative, int base, bool zeroFill, int width,
                  char* field) {
  static const char digits[] = "0123456789abcdef";
  int pos = fieldSize;
  if (magnitude == 0) field[--pos] = '0';
  while (magnitude && pos > 0) {
    field[--pos] = digits[magnitude % static_cast<unsigned>(base)];
    magnitude /= static_cast<unsigned>(base);
  }
  if (zeroFill) {
    // Keeps a column for the sign while filling: -42 at width 6 is filled to "00042" and then gets
    // its sign, giving "-00042". Filling stops at the end of the field; appendPadded supplies any
    // remaining width as spaces.
    const int sign = negative ? 1 : 0;
    while (pos > sign && fieldSize - pos + sign < width) field[--pos] = '0';
  }
  if (negative && pos > 0) field[--pos] = '-';
  return pos;
}

// Negates in unsigned arithmetic because the most negative long long has no positive counterpart.
// Every base prints sign and magnitude, so -255 with x gives "-ff".
int formatSigned(long long value, int base, bool zeroFill, int width, char* field) {
  const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
  return formatInteger(magnitude, value < 0, base, zeroFill, width, field);
}

// Fixed point from the right; g drops trailing zero fraction digits. Bounded by
// the field, so infinities and huge precisions cannot loop for ever.
int formatReal(double x, int precision, bool trimZeros, char* field) {
  const bool negative = x < 0;
  // Scales and rounds once, halves away from zero, so that whole digits can be peeled off the
  // right: 3.14159 at precision 2 gives n = 314, then the digits 4, 1 and 3.
  double n = std::floor(std::fabs(x) * std::pow(10.0, precision) + 0.5);
  int pos = fieldSize;
  bool started = !trimZeros;
  for (int i = 0; i < precision && pos > 1; ++i) {
    // Adding 0.5 before multiplying by the inexact 0.1 keeps a multiple of ten from falling just
    // below its true quotient.
    const double d = std::floor(n - 10 * std::floor((n + 0.5) * 0.1) + 0.5);
    n = std::floor((n + 0.5) * 0.1);
    // With g, 2.5 at precision 2 gives n = 250: the 0 is skipped, the 5 sets started, and the
    // result is "2.5".
    if (!started && d == 0) continue;
    started = true;
    field[--pos] = static_cast<char>('0' + static_cast<int>(d));
  }
  if ((pos < fieldSize || !trimZeros) && pos > 1) field[--pos] = '.';
  // Runs at least once, so a value below one still gets its "0" before the point. Writing only
  // while pos > 1 keeps field[0] free for the minus sign.
  do {
    const double d = std::floor(n - 10 * std::floor((n + 0.5) * 0.1) + 0.5);
    n = std::floor((n + 0.5) * 0.1);
    const int digit = d >= 0 && d <= 9 ? static_cast<int>(d) : 0;
    if (pos > 1) field[--pos] = static_cast<char>('0' + digit);
  } while (n > 0 && pos > 1);
  if (negative) field[--pos] = '-';
  return pos;
}

// Moves p past all the digits even once the value has saturated, so parsing resumes at the next
// symbol. Testing before multiplying keeps value within long long; larger numbers give INT_MAX,
// and no digits give 0.
int readDecimal(const char*& p) {
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    if (value < INT_MAX) value = value * 10 + (*p - '0');
    ++p;
  }
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

struct Placeholder {
  int index = 0;
  bool leftFlag = false;
  bool zeroFill = false;
  int width = 0;
  int precision = 0;
  const Conversion* conversion = nullptr;
};

// Parses "index:[-][width][.precision]conversion}" after the '{'; null on error.
const char* parsePlaceholder(const char* p, Placeholder* placeholder) {
  if (*p < '0' || *p > '9') return nullptr;
  placeholder->index = readDecimal(p);
  if (*p++ != ':') return nullptr;
  if (*p == '-') {
    placeholder->leftFlag = true;
    ++p;
  }
  // Only peeks at the zero; readDecimal then consumes it as part of the width, so "08" sets
  // zeroFill and width 8.
  placeholder->zeroFill = *p == '0';
  placeholder->width = readDecimal(p);
  if (*p == '.') {
    ++p;
    placeholder->precision = readDecimal(p);
  }
  for (const Conversion& c : conversions) {
    const size_t n = std::strlen(c.name);
    if (!std::strncmp(p, c.name, n)) {
      placeholder->conversion = &c;
      p += n;
      break;
    }
  }
  if (!placeholder->conversion || *p != '}') return nullptr;
  return p + 1;
}

// Width is a minimum: text that is already as long or longer is appended whole.
void appendPadded(GString* out, const char* text, int length, int width, bool padBefore) {
  if (padBefore)
    for (int i = length; i < width; ++i) out->append(' ');
  out->append(text, length);
  if (!padBefore)
    for (int i = length; i < width; ++i) out->append(' ');
}

// Numbers are padded in front unless '-' is given, while characters and strings do the reverse:
// {0:5d} aligns right and {0:5s} aligns left. Of the formatters, only the integer ones look at
// zeroFill.
void appendConversion(GString* out, const Placeholder& placeholder, const Argument& arg) {
  char field[fieldSize];
  const Conversion& c = *placeholder.conversion;
  int start = 0;
  switch (c.type) {
    case ArgType::Int:
      start = formatSigned(arg.i, c.base, placeholder.zeroFill, placeholder.width, field);
      break;
    case ArgType::Long:
      start = formatSigned(arg.l, c.base, placeholder.zeroFill, placeholder.width, field);
      break;
    case ArgType::LongLong:
      start = formatSigned(arg.ll, c.base, placeholder.zeroFill, placeholder.width, field);
      break;
    case ArgType::UInt:
      start = formatInteger(arg.u, false, c.base, placeholder.zeroFill, placeholder.width, field);
      break;
    case ArgType::ULong:
      start = formatInteger(arg.ul, false, c.base, placeholder.zeroFill, placeholder.width, field);
      break;
    case ArgType::ULongLong:
      start = formatInteger(arg.ull, false, c.base, placeholder.zeroFill, placeholder.width, field);
      break;
    case ArgType::Double:
      start = formatReal(arg.f, placeholder.precision, c.name[0] == 'g', field);
      break;
    case ArgType::Char: {
      const char ch = static_cast<char>(arg.i);
      appendPadded(out, &ch, 1, placeholder.width, placeholder.leftFlag);
      return;
    }
    case ArgType::CString: {
      const char* s = arg.s ? arg.s : "(null)";
      const size_t n = std::strlen(s);
      appendPadded(out, s, n > INT_MAX ? INT_MAX : static_cast<int>(n), placeholder.width,
                   placeholder.leftFlag);
      return;
    }
    case ArgType::GStr:
      if (arg.g) {
        appendPadded(out, arg.g->cstr(), arg.g->length(), placeholder.width, placeholder.leftFlag);
      } else {
        appendPadded(out, "(null)", 6, placeholder.width, placeholder.leftFlag);
      }
      return;
    case ArgType::Width:
      // The count is the argument itself, not the placeholder's width; zero or a negative number
      // adds nothing.
      for (int i = 0; i < arg.i; ++i) out->append(' ');
      return;
  }
  appendPadded(out, field + start, fieldSize - start, placeholder.width, !placeholder.leftFlag);
}

}  // namespace

GString* GString::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  GString* s = formatList(fmt, args);
  va_end(args);
  return s;
}

GString* GString::formatList(const char* fmt, va_list args) {
  GString* s = new GString();
  return s->appendfList(fmt, args);
}

GString* GString::appendf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  appendfList(fmt, args);
  va_end(args);
  return this;
}

GString* GString::appendfList(const char* fmt, va_list argList) {
  va_list args;
  // Works on a copy, so the caller's list is not advanced and its va_end stays with the caller.
  // The copy is also a true local va_list, whose address takeArgument can use even where va_list
  // is an array type that decays as a parameter.
  va_copy(args, argList);
  std::vector<Argument> taken;
  taken.reserve(8);
  const char* p = fmt;
  while (*p) {
    if (*p == '{' && p[1] == '{') {
      append('{');
      p += 2;
    } else if (*p == '}') {
      // A lone '}' is accepted as text and prints the same as "}}".
      append('}');
      p += p[1] == '}' ? 2 : 1;
    } else if (*p == '{') {
      Placeholder placeholder;
      const char* next = parsePlaceholder(p + 1, &placeholder);
      // An argument's type is known only from its placeholder, so indexes must first appear in the
      // order 0, 1, 2; going back to an earlier one is fine. A malformed placeholder or a skipped
      // index ends the formatting, keeping what was appended so far and dropping the rest.
      if (!next || placeholder.index > static_cast<int>(taken.size())) break;
      if (placeholder.index == static_cast<int>(taken.size())) {
        taken.push_back(takeArgument(placeholder.conversion->type, &args));
      }
      appendConversion(this, placeholder, taken[static_cast<size_t>(placeholder.index)]);
      p = next;
    } else {
      const char* run = p;
      while (*p && *p != '{' && *p != '}') ++p;
      append(run, static_cast<int>(p - run));
    }
  }
  va_end(args);
  return this;
}

/*
 * Builds script text from outside values and reads integers from the start of a text. Wide text
 * becomes UTF-8 and then a literal, and JSON text becomes a literal inside a JSON.parse call. Both
 * parsers share one template and differ only in the range of their type.
 */
#include "ScriptText.h"

#include <tessel/File.h>
#include <tessel/ScriptLiteral.h>

#include <cctype>
#include <cstdio>
#include <limits>
#include <tessel/LocaleFreeText.h>

std::string JsStringLiteral(const std::wstring& text) {
  return JsStringLiteral(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text));
}

std::string JsJsonValue(const std::string& json) {
  return "JSON.parse(" + JsStringLiteral(json) + ")";
}

std::string JsCallStoredCallbackOnce(const std::string& slot, const std::string& arguments,
                                     bool clearToNull) {
  const std::string clear = clearToNull ? slot + " = null" : "delete " + slot;
  // The slot and the arguments are pasted in unquoted, so a value among the arguments must already
  // be a literal or other script text.
  return "(function() { var callback = " + slot + "; if (!callback) return; " + clear +
         "; callback(" + arguments + "); })();";
}

namespace {

template <class T>
bool ParseLeading(const std::string& text, T* out) {
  size_t i = 0;
  while (i < text.size() && NSLocaleFree::AsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  // Accumulate towards the sign so that the most negative value fits.
  T value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    T digit = static_cast<T>(text[i] - '0');
    if (negative) {
      // Tests before multiplying, since signed overflow is undefined. For int32_t at -214748364,
      // digit 8 gives a bound of -214748364 and passes, reaching the minimum; digit 9 gives
      // -214748363 and fails.
      if (value < (std::numeric_limits<T>::min() + digit) / 10) return false;
      value = value * 10 - digit;
    } else {
      if (value > (std::numeric_limits<T>::max() - digit) / 10) return false;
      value = value * 10 + digit;
    }
  }
  *out = value;
  return true;
}

}  // namespace

bool ParseLeadingInt32(const std::string& text, int32_t* out) {
  return ParseLeading<int32_t>(text, out);
}

bool ParseLeadingInt64(const std::string& text, int64_t* out) {
  return ParseLeading<int64_t>(text, out);
}

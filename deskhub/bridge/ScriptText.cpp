#include "ScriptText.h"

#include <tessel/File.h>

#include <cctype>
#include <cstdio>
#include <limits>

std::string JsStringLiteral(const std::string& utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '/':
        out += (i > 0 && utf8[i - 1] == '<') ? "\\/" : "/";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c == 0xE2 && i + 2 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(utf8[i + 2]) == 0xA9)) {
          // Line and paragraph separators end a line in older script engines.
          out += static_cast<unsigned char>(utf8[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string JsStringLiteral(const std::wstring& text) {
  return JsStringLiteral(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text));
}

std::string JsJsonValue(const std::string& json) {
  return "JSON.parse(" + JsStringLiteral(json) + ")";
}

namespace {

template <class T>
bool ParseLeading(const std::string& text, T* out) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  // Accumulate towards the sign so that the most negative value fits.
  T value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    T digit = static_cast<T>(text[i] - '0');
    if (negative) {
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

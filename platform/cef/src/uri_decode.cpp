/*
 * Decodes percent sequences in a url's text in one pass, leaving encoded those bytes whose rule
 * flag is not set.
 */
#include <cef/cef_parser.h>

#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool MayDecode(unsigned char byte, int rules) {
  if (byte == ' ') return rules & UU_SPACES;
  if (byte == '/' || byte == '\\') return rules & UU_PATH_SEPARATORS;
  // The zero byte is kept out because strchr would match it with the string's terminator.
  if (byte != 0 && std::strchr("#?&=+%;", byte)) return rules & UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS;
  if (byte < 0x20 || byte == 0x7F) return rules & UU_SPOOFING_AND_CONTROL_CHARS;
  // Other bytes need no flag: "%41" becomes "A" under any rule but UU_NONE.
  return true;
}

}  // namespace

CefString CefURIDecode(const CefString& text, bool convertToUtf8, cef_uri_unescape_rule_t unescapeRule) {
  (void)convertToUtf8;
  const int rules = unescapeRule;
  if (rules == UU_NONE) return text;
  const std::string in = text.ToString();
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+' && (rules & UU_REPLACE_PLUS_WITH_SPACE)) {
      out.push_back(' ');
      continue;
    }
    if (in[i] == '%' && i + 2 < in.size()) {
      const int high = HexDigit(in[i + 1]), low = HexDigit(in[i + 2]);
      const unsigned char byte = static_cast<unsigned char>(high * 16 + low);
      if (high >= 0 && low >= 0 && MayDecode(byte, rules)) {
        out.push_back(static_cast<char>(byte));
        // Skipping both digits means output is not decoded again: "%2541" gives "%41" at most.
        i += 2;
        continue;
      }
    }
    // Malformed, cut-off or disallowed sequences keep their "%", and the digits follow as plain
    // text.
    out.push_back(in[i]);
  }
  return CefString(out);
}

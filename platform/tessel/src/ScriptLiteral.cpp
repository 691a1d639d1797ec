/*
 * Builds a double-quoted JavaScript string literal from UTF-8 text, escaping what would end the
 * literal or its line. Bytes of other characters are copied as they are, without a check that they
 * form valid UTF-8.
 */
#include "tessel/ScriptLiteral.h"

#include <cstdio>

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
        // Keeps a closing tag out of a script inside HTML: "</script>" becomes "<\/script>", which
        // the script reads as the same text.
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
          // Skips two of the three bytes; the loop's own step passes the third.
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

// Parsing helpers of the framework.
#pragma once

#include <cef/cef_base.h>

// Parses a CSS colour: #rgb, #rrggbb, rgb(r,g,b), rgba(r,g,b,a) with a in 0..1, and
// a few names (white, black, red, green, blue, transparent). With strict false
// surrounding blanks and upper case are accepted. On failure color is left as it was.
bool CefParseCSSColor(const CefString& text, bool strict, cef_color_t& color);

// Which "%XX" escapes CefURIDecode turns back into characters. Plain characters are
// decoded with kNormal; the other rules add the classes a plain decode keeps escaped.
enum cef_uri_unescape_rule_t {
  UU_NONE = 0,
  UU_NORMAL = 1 << 0,
  UU_SPACES = 1 << 1,               // "%20"
  UU_PATH_SEPARATORS = 1 << 2,      // "%2F", "%5C"
  UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS = 1 << 3,  // # ? & = + % ;
  UU_SPOOFING_AND_CONTROL_CHARS = 1 << 4,                // bytes below 0x20, 0x7F
  UU_REPLACE_PLUS_WITH_SPACE = 1 << 5,
};

// text with the escapes the rules allow decoded. The decoded bytes are read as UTF-8
// (convertToUtf8 is accepted for the callers' sake: the answer is always text). A
// rule of UU_NONE answers text unchanged; any other rule decodes the plain characters
// (letters, digits, marks and bytes of 0x80 and above) too. Any thread; never fails.
CefString CefURIDecode(const CefString& text, bool convertToUtf8, cef_uri_unescape_rule_t unescapeRule);

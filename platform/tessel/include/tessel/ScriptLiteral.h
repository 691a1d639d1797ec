// The one escaper for values placed in JavaScript text (the editors' pages and the scripts
// of PDF form fields). Any thread; pure function; nothing fails.
#pragma once

#include <string>

// A double-quoted string literal for UTF-8 text: quotes, backslashes and control
// characters escaped, "</" written "<\/" so it cannot close a script element, and
// U+2028/U+2029 escaped. Evaluating it gives the text back unchanged.
std::string JsStringLiteral(const std::string& utf8);

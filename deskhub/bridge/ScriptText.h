// Turning outside text into script text and numbers, safely: every inserted value
// becomes a JavaScript string literal (JSON encoding), and number parsing never
// throws.
#pragma once

#include <cstdint>
#include <string>

// A double-quoted string literal for UTF-8 text: quotes, backslashes and control
// characters escaped, "</" written "<\/" so it cannot close a script element, and
// U+2028/U+2029 escaped. Evaluating it gives the text back unchanged.
std::string JsStringLiteral(const std::string& utf8);
std::string JsStringLiteral(const std::wstring& text);
// Script text that yields the value of a JSON text without running it as code:
// JSON.parse of its literal (a text that is not JSON throws in the page).
std::string JsJsonValue(const std::string& json);

// Leading white space, optional sign, decimal digits; the rest ignored. False with
// *out unchanged when no digit follows or the number is out of range.
bool ParseLeadingInt32(const std::string& text, int32_t* out);
bool ParseLeadingInt64(const std::string& text, int64_t* out);

// Turning outside text into script text and numbers, safely: every inserted value
// becomes a JavaScript string literal (JSON encoding), and number parsing never
// throws.
#pragma once

#include <cstdint>
#include <string>

#include <tessel/ScriptLiteral.h>

// The literal of the UTF-8 form of the text.
std::string JsStringLiteral(const std::wstring& text);
// Script text that yields the value of a JSON text without running it as code:
// JSON.parse of its literal (a text that is not JSON throws in the page).
std::string JsJsonValue(const std::string& json);

// Leading white space, optional sign, decimal digits; the rest ignored. False with
// *out unchanged when no digit follows or the number is out of range.
bool ParseLeadingInt32(const std::string& text, int32_t* out);
bool ParseLeadingInt64(const std::string& text, int64_t* out);

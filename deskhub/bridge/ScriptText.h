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

// Script that answers a page callback kept at slot (a script reference such as
// "window.on_set_crypto_mode") once: it takes the callback, clears the slot and only then
// calls it with arguments (script text), so that the callback may start the next request
// and keep its own callback there. Nothing runs when the slot holds none. The slot is
// deleted, or set to null with clearToNull.
std::string JsCallStoredCallbackOnce(const std::string& slot, const std::string& arguments,
                                     bool clearToNull = false);

// Leading white space, optional sign, decimal digits; the rest ignored. False with
// *out unchanged when no digit follows or the number is out of range.
bool ParseLeadingInt32(const std::string& text, int32_t* out);
bool ParseLeadingInt64(const std::string& text, int64_t* out);

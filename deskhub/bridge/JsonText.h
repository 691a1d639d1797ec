// Plain text look-ups in configuration files ("config.json" of plugins and
// providers). Deliberately not a JSON parser: the files are read the way the
// editors and plugins expect, quirks included.
#pragma once

#include <string>

// The text between the next two double quotes after the key written in double
// quotes; empty when the key or either quote is missing. No escapes are handled,
// and a value that is not a quoted string yields the next quoted text after it.
std::string GetJsonStringValue(const std::string& text, const std::string& key);
// The same, converted from UTF-8.
std::wstring GetJsonStringValueW(const std::string& text, const std::string& key);
// From the next "{" after the quoted key to the first "}" after that, both included.
std::string GetJsonObjectValue(const std::string& text, const std::string& key);

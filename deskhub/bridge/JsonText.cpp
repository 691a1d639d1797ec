/*
 * Finds values by searching for quotes and braces after a quoted key, with no notion of nesting; a
 * failed search gives an empty text.
 */
#include "JsonText.h"

#include <tessel/File.h>

namespace {

// The offset just past the first match: in {"name":"x"} the key name gives 7, and the value search
// then finds the quotes at 8 and 10.
size_t AfterQuotedKey(const std::string& text, const std::string& key) {
  std::string quoted = "\"" + key + "\"";
  size_t at = text.find(quoted);
  return at == std::string::npos ? std::string::npos : at + quoted.size();
}

}  // namespace

std::string GetJsonStringValue(const std::string& text, const std::string& key) {
  size_t pos = AfterQuotedKey(text, key);
  if (pos == std::string::npos) return std::string();
  size_t open = text.find('"', pos);
  if (open == std::string::npos) return std::string();
  size_t close = text.find('"', open + 1);
  if (close == std::string::npos) return std::string();
  return text.substr(open + 1, close - open - 1);
}

std::wstring GetJsonStringValueW(const std::string& text, const std::string& key) {
  return NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(GetJsonStringValue(text, key));
}

std::string GetJsonObjectValue(const std::string& text, const std::string& key) {
  size_t pos = AfterQuotedKey(text, key);
  if (pos == std::string::npos) return std::string();
  size_t open = text.find('{', pos);
  if (open == std::string::npos) return std::string();
  // Nested objects end early: for key a, {"a":{"b":{}}} yields {"b":{}.
  size_t close = text.find('}', open);
  if (close == std::string::npos) return std::string();
  return text.substr(open, close - open + 1);
}

/*
 * Checks getters that scan text for JSON values; a missing key, an unterminated string and an
 * empty value all give an empty result.
 */
#include "bridge/JsonText.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonText, ReadsTheNextQuotedTextAfterTheKey) {
  const struct {
    const char* text;
    const char* key;
    const char* value;
  } cases[] = {
      {R"({"id" : "abc", "name":"N"})", "id", "abc"},
      {R"({"n": 2, "next": "x"})", "n", "next"},  // no parsing: the next quoted text
      {R"({"a":"unterminated)", "a", ""},
      {R"({"b":"v"})", "a", ""},
      {R"({"e":""})", "e", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GetJsonStringValue(c.text, c.key), c.value);
  }
  // The UTF-8 bytes C3 A9 must arrive as one wide character.
  EXPECT_EQ(GetJsonStringValueW("{\"n\":\"\xc3\xa9\"}", "n"), L"\x00e9");
  EXPECT_EQ(GetJsonObjectValue(R"({"l":{"fr":"x"},"z":1})", "l"), R"({"fr":"x"})");
  // Unclosed braces give nothing, not partial text.
  EXPECT_EQ(GetJsonObjectValue(R"({"l":{"fr")", "l"), "");
}

}  // namespace

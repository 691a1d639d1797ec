/*
 * Converts wide strings to GString and compares the bytes by stated length, so an embedded NUL
 * counts; a surrogate pair becomes one four-byte character.
 */
#include "core/WStringToGString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/GString.h"

namespace {

TEST(WStringToGString, ConvertsWideTextToUtf8) {
  const struct {
    std::wstring text;
    std::string utf8;
  } cases[] = {
      {L"", ""},
      {L"a\u00e9\u20ac", "a\xc3\xa9\xe2\x82\xac"},
      {std::wstring(1, wchar_t(0x1f600)), "\xf0\x9f\x98\x80"},
      {std::wstring{wchar_t(0xd83d), wchar_t(0xde00)}, "\xf0\x9f\x98\x80"},
      {std::wstring{wchar_t(0xd83d), L'x'}, "\xed\xa0\xbdx"},
      {std::wstring{L'a', wchar_t(0)}, std::string("a\0", 2)},
  };
  for (const auto& c : cases) {
    // The caller owns the result; an unpaired 0xd83d still comes out as three bytes.
    std::unique_ptr<GString> s(WStringToGString(c.text));
    EXPECT_EQ(std::string(s->cstr(), static_cast<size_t>(s->length())), c.utf8);
  }
}

}  // namespace

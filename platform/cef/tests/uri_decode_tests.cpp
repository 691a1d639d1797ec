/*
 * Runs a table of escaped texts through the URI decoder, each with its own set of rules, and
 * compares the wide result.
 */
#include <cef/cef_parser.h>

#include <gtest/gtest.h>

namespace {

TEST(CefURIDecode, RulesChooseWhichEscapesAreDecoded) {
  const int kSpacesAndControls = UU_SPACES | UU_SPOOFING_AND_CONTROL_CHARS;
  const struct {
    const char* text;
    int rules;
    // A string object rather than a pointer, so that an expected text can contain a zero: under
    // the control rule %00 becomes a real one, while %23%3F%25 stays escaped.
    std::wstring decoded;
  } cases[] = {
      {"a%20b%41%c3%a9", kSpacesAndControls, L"a bA\u00e9"},
      {"a%20b", UU_NORMAL, L"a%20b"},
      {"a%2Fb%5Cc", kSpacesAndControls, L"a%2Fb%5Cc"},
      {"a%2Fb%5Cc", UU_NORMAL | UU_PATH_SEPARATORS, L"a/b\\c"},
      {"%23%3F%25%00", kSpacesAndControls, std::wstring(L"%23%3F%25") + L'\0'},
      {"%23%3F%25", UU_NORMAL | UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS, L"#?%"},
      {"%00%1f", UU_NORMAL, L"%00%1f"},
      {"a+b%2", UU_NORMAL | UU_REPLACE_PLUS_WITH_SPACE, L"a b%2"},
      {"%zz%4", kSpacesAndControls, L"%zz%4"},
      {"a%20b", UU_NONE, L"a%20b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CefURIDecode(c.text, false, static_cast<cef_uri_unescape_rule_t>(c.rules)).ToWString(),
              c.decoded);
  }
}

}  // namespace

/*
 * Checks the helpers that turn outside text into script source and numbers. Each literal or JSON
 * value is pasted into a script and evaluated in a real V8 context, then window.ran is probed: the
 * texts try to set it, so it must stay undefined. The number parsers are checked at the edges of
 * their ranges.
 */
#include "bridge/ScriptText.h"

#include <cef/cef_v8.h>

#include <gtest/gtest.h>

namespace {

// The script engine judges the literal: evaluating it must give the text back and
// run nothing else.
TEST(ScriptText, LiteralsEvaluateToTheTextAndRunNothing) {
  // One context serves all the cases, so a window.ran set by any text would still be there for the
  // check after it.
  CefRefPtr<CefV8Context> context = CefV8Context::Create(nullptr);
  const std::string cases[] = {
      "plain",
      "C:\\Users\\o'neil\\\"quoted\".docx",
      "\"); window.ran = 1; (\"",
      "</script><script>window.ran = 1;</script>",
      "line\nbreak\r\ttab\x01\x1f",
      "\xe2\x80\xa8sep\xe2\x80\xa9",
      "\xc3\xa9t\xc3\xa9 \xe4\xb8\xad",
      "",
      std::string("nul\0inside", 10),
      "<",
      "</",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    std::string literal = JsStringLiteral(text);
    // Without "</" in it, a literal can stand inside a script element and not close it.
    EXPECT_EQ(literal.find("</"), std::string::npos);
    CefRefPtr<CefV8Value> r;
    CefRefPtr<CefV8Exception> e;
    // A context made without a page gets its window here, which gives an injected window.ran a
    // place to land. The trailing v makes the variable the result of the script.
    ASSERT_TRUE(context->Eval("window = this; var v = " + literal + "; v", "", 0, r, e))
        << e->GetMessage().ToString();
    EXPECT_EQ(r->GetStringValue().ToString(), text);
    ASSERT_TRUE(context->Eval("typeof window.ran", "", 0, r, e));
    EXPECT_EQ(r->GetStringValue().ToString(), "undefined");
  }
  // Bytes that are no UTF-8 (a lone byte, a cut sequence, an overlong quote or backslash, an
  // encoded surrogate) may come out replaced, but never end the literal.
  const std::string damaged[] = {"\xff\"", "\xe2\x80\"", "\xc0\xa2); window.ran = 1; (\xc0\xa2",
                                 "\xc1\x9c\"); window.ran = 1; //", "\xed\xa0\x80\"",
                                 "\xe2\x80\xa8\xe2\x80"};
  // A lax decoder would turn 0xC0 0xA2 into 0x22, the quote, and 0xC1 0x9C into 0x5C, the
  // backslash. Since bytes may be replaced, only the type of the result is compared, not its text.
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    CefRefPtr<CefV8Value> r;
    CefRefPtr<CefV8Exception> e;
    ASSERT_TRUE(context->Eval("window = this; var v = " + JsStringLiteral(text) + "; typeof v", "",
                              0, r, e))
        << e->GetMessage().ToString();
    EXPECT_EQ(r->GetStringValue().ToString(), "string");
    ASSERT_TRUE(context->Eval("typeof window.ran", "", 0, r, e));
    EXPECT_EQ(r->GetStringValue().ToString(), "undefined");
  }
  CefRefPtr<CefV8Value> r;
  CefRefPtr<CefV8Exception> e;
  // The result works as an operand: .a[1] can follow it directly.
  ASSERT_TRUE(context->Eval(JsJsonValue("{\"a\": [1, \"x\"]}") + ".a[1]", "", 0, r, e));
  EXPECT_EQ(r->GetStringValue().ToString(), "x");
  // This text would close a bracket around it and run an assignment; as it is no JSON, the script
  // must fail as a whole.
  EXPECT_FALSE(context->Eval(JsJsonValue("1); window.ran = (1"), "", 0, r, e));
  ASSERT_TRUE(context->Eval("typeof window.ran", "", 0, r, e));
  EXPECT_EQ(r->GetStringValue().ToString(), "undefined");
}

TEST(ScriptText, LeadingNumbersParseWithoutThrowing) {
  const struct {
    const char* text;
    bool ok;
    int64_t value;
  } cases32[] = {
      {"42", true, 42},
      {"  -7xyz", true, -7},
      {"+3", true, 3},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"", false, 0},
      {"abc", false, 0},
      {"-", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const auto& c : cases32) {
    SCOPED_TRACE(c.text);
    int32_t v = 0;
    // Out-of-range numbers are refused, not clamped: 2147483647 passes and 2147483648 fails. A
    // sign with no digit fails too.
    EXPECT_EQ(ParseLeadingInt32(c.text, &v), c.ok);
    // On failure the value column is only a filler and v is not looked at.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  int64_t v = 0;
  EXPECT_TRUE(ParseLeadingInt64("-9223372036854775808", &v));
  EXPECT_EQ(v, INT64_MIN);
  EXPECT_FALSE(ParseLeadingInt64("9223372036854775808", &v));
}

}  // namespace

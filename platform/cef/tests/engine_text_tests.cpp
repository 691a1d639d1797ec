// Text between native code and the script engine: characters outside the BMP are surrogate
// pairs for the page and code points for native code, in every place a string crosses.
#include <cef/cef_v8.h>

#include <kel_test/HostileStrings.h>

#include <tessel/StringExt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "echo" answers its first argument, "raise" throws it as the exception's text.
class TextHandler : public CefV8Handler {
 public:
  // Records the first argument before looking at the name, so a test can compare what native code
  // received with what the page got back. A call without arguments records an empty string, so
  // received grows by exactly one per call whatever the script passes.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    received.push_back(arguments.empty() ? CefString() : arguments[0]->GetStringValue());
    // The answer is built from the recorded string, not from the argument value, so an echoed text
    // has crossed into native code and out again.
    if (name == CefString("echo")) retval = CefV8Value::CreateString(received.back());
    if (name == CefString("raise")) exception = received.back();
    return true;
  }
  std::vector<CefString> received;
};

class EngineText : public ::testing::Test {
 protected:
  // The context has to be entered before functions are created and before scripts run against its
  // global object; Exit in TearDown balances this Enter. The assertion stops the set-up before a
  // null context is used.
  void SetUp() override {
    context = CefV8Context::Create(nullptr);
    ASSERT_TRUE(context);
    context->Enter();
    global = context->GetGlobal();
    // Both functions share one handler, which tells them apart by the name passed to Execute, so
    // received holds the calls of either in order.
    for (const char* name : {"echo", "raise"})
      global->SetValue(name, CefV8Value::CreateFunction(name, handler.get()),
                       V8_PROPERTY_ATTRIBUTE_NONE);
  }
  void TearDown() override { context->Exit(); }

  // Answers null when the script throws and leaves the message in error. A later success does not
  // clear error, so it describes a call only when that call answered null.
  CefRefPtr<CefV8Value> Eval(const CefString& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context->Eval(code, "text.js", 0, result, exception)) {
      error = exception->GetMessage().ToWString();
      return nullptr;
    }
    return result;
  }
  // A script that throws or yields something other than a string gives a marked text holding the
  // last error, so a failed comparison prints the reason instead of crashing on a null value.
  std::wstring EvalText(const CefString& code) {
    CefRefPtr<CefV8Value> r = Eval(code);
    return r && r->IsString() ? r->GetStringValue().ToWString() : L"(no text) " + error;
  }

  CefRefPtr<TextHandler> handler = new TextHandler;
  CefRefPtr<CefV8Context> context;
  CefRefPtr<CefV8Value> global;
  std::wstring error;
};

TEST_F(EngineText, ACharacterBeyondTheBmpIsASurrogatePairForThePage) {
  global->SetValue("s", CefV8Value::CreateString(L"\U0001F600"), V8_PROPERTY_ATTRIBUTE_NONE);
  // The doubled backslashes leave the escapes for the script to read. U+1F600 less 0x10000 is
  // 0xF600: its upper ten bits, 0x3D, give 0xD83D, and its lower ten, 0x200, give 0xDE00.
  CefRefPtr<CefV8Value> r = Eval("[s.length, s.charCodeAt(0), s.charCodeAt(1), s === '\\uD83D\\uDE00']");
  ASSERT_TRUE(r) << std::string(error.begin(), error.end());
  EXPECT_EQ(r->GetValue(0)->GetIntValue(), 2);
  EXPECT_EQ(r->GetValue(1)->GetIntValue(), 0xD83D);
  EXPECT_EQ(r->GetValue(2)->GetIntValue(), 0xDE00);
  EXPECT_TRUE(r->GetValue(3)->GetBoolValue());
  // Written in the script's source, too.
  EXPECT_EQ(Eval(L"'\U0001F600'.length")->GetIntValue(), 2);
}

TEST_F(EngineText, ASurrogatePairFromThePageIsOneCharacterAndALoneOneIsAReplacement) {
  // Each unpaired surrogate becomes one U+FFFD of its own, so a pair in the wrong order gives two
  // of them, not one.
  const std::wstring R(1, wchar_t(0xFFFD));
  const struct {
    const char* script;
    std::wstring expected;
  } rows[] = {
      {"'\\uD83D\\uDE00'", L"\U0001F600"},
      {"String.fromCharCode(0xD83D, 0xDE00)", L"\U0001F600"},
      {"'a\\uD800b'", L"a" + R + L"b"},
      {"'\\uDE00\\uD83D'", R + R},
      {"'\\uD83D'", R},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    EXPECT_EQ(EvalText(row.script), row.expected);
    // Emptied for each row, so the size check below proves that this one script made exactly one
    // native call.
    handler->received.clear();
    Eval(std::string("echo(") + row.script + ")");
    ASSERT_EQ(handler->received.size(), 1u);
    EXPECT_EQ(handler->received[0].ToWString(), row.expected);
  }
}

// Every way a string crosses: values both ways, native arguments and answers, property
// names, exception messages, JSON in the page, function names and script errors.
TEST_F(EngineText, HostileStringsCrossEveryWayUnchanged) {
  for (const kel_test::HostileString& row : kel_test::HostileStrings()) {
    SCOPED_TRACE(row.name);
    // Compared with the replaced text rather than the row itself, because a lone surrogate cannot
    // come back as it went in.
    const std::wstring expected = kel_test::WithSurrogatesReplaced(row.text);
    global->SetValue("s", CefV8Value::CreateString(row.text), V8_PROPERTY_ATTRIBUTE_NONE);
    EXPECT_EQ(EvalText("s"), expected);
    // The page counts UTF-16 units while a wide string here counts code points: one emoji has size
    // 1 in native code and length 2 in the script.
    EXPECT_EQ(Eval("s.length")->GetIntValue(),
              static_cast<int>(NSStringExt::Utf16Length(expected)));
    handler->received.clear();
    EXPECT_EQ(EvalText("echo(s)"), expected);
    ASSERT_EQ(handler->received.size(), 1u);
    EXPECT_EQ(handler->received[0].ToWString(), expected);
    // The text native code raises arrives as the message of a caught error, with no prefix. The
    // value of the catch block becomes the script's result.
    EXPECT_EQ(EvalText("try { raise(s); } catch (e) { e.message }"), expected);
    EXPECT_EQ(EvalText("JSON.parse(JSON.stringify({k: s})).k"), expected);

    CefRefPtr<CefV8Value> object = CefV8Value::CreateObject();
    // The property is named by the raw row but read through the page's s, so both paths must turn
    // the text into the same key.
    object->SetValue(row.text, CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
    global->SetValue("o", object, V8_PROPERTY_ATTRIBUTE_NONE);
    EXPECT_EQ(Eval("o[s]")->GetIntValue(), 1);
    std::vector<CefString> keys;
    ASSERT_TRUE(Eval("var p = {}; p[s] = 2; p")->GetKeys(keys));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].ToWString(), expected);
    // Set under row.text and asked for under the replaced text: the two spellings must name one
    // property.
    EXPECT_TRUE(object->HasValue(expected));

    CefRefPtr<CefV8Value> named = CefV8Value::CreateFunction(row.text, handler.get());
    global->SetValue("named", named, V8_PROPERTY_ATTRIBUTE_NONE);
    EXPECT_EQ(EvalText("named.name"), expected);
    EXPECT_EQ(Eval("(function () {})")->GetFunctionName().ToWString(), L"");

    // Eval answers null for a throw, which makes the pointer false. Unlike e.message above, the
    // text kept in error starts with the kind of error.
    EXPECT_FALSE(Eval("throw new Error(s)"));
    EXPECT_EQ(error, L"Error: " + expected);
    // Source text crosses too: a string literal written into the script.
    if (row.text.find_first_of(L"\\'\r\n", 0) == std::wstring::npos &&
        row.text.find(wchar_t(0)) == std::wstring::npos)
      EXPECT_EQ(EvalText(L"'" + row.text + L"'"), expected);
  }
}

}  // namespace

#include <cef/cef_v8.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each call and answers by name: "echo" gives back its arguments as an
// array, "fail" throws, everything else is unknown.
class RecordingHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    calls.push_back(name.ToString());
    if (name == CefString("echo")) {
      retval = CefV8Value::CreateArray(static_cast<int>(arguments.size()));
      for (size_t i = 0; i < arguments.size(); ++i)
        retval->SetValue(static_cast<int>(i), arguments[i]);
      return true;
    }
    if (name == CefString("fail")) {
      exception = "refused";
      return true;
    }
    return false;
  }
  std::vector<std::string> calls;
};

class V8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    context = CefV8Context::Create(nullptr);
    ASSERT_TRUE(context);
    context->Enter();
  }
  void TearDown() override { context->Exit(); }

  CefRefPtr<CefV8Value> Eval(const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    if (!context->Eval(code, "test.js", 0, result, exception)) {
      error = exception->GetMessage().ToString();
      return nullptr;
    }
    return result;
  }

  CefRefPtr<CefV8Context> context;
  std::string error;
};

TEST_F(V8Test, ValuesKeepTheirTypeAcrossTheEngine) {
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  global->SetValue("i", CefV8Value::CreateInt(-7), V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("u", CefV8Value::CreateUInt(4000000000u), V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("d", CefV8Value::CreateDouble(1.5), V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("s", CefV8Value::CreateString(L"\u00e9\u4e2d\"\\"), V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("b", CefV8Value::CreateBool(true), V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("n", CefV8Value::CreateNull(), V8_PROPERTY_ATTRIBUTE_NONE);
  CefRefPtr<CefV8Value> r = Eval("[typeof i, i, u, d, s.length, s, b, n === null, typeof nothing]");
  ASSERT_TRUE(r) << error;
  ASSERT_TRUE(r->IsArray());
  EXPECT_EQ(r->GetArrayLength(), 9);
  EXPECT_EQ(r->GetValue(0)->GetStringValue().ToString(), "number");
  EXPECT_TRUE(r->GetValue(1)->IsInt());
  EXPECT_EQ(r->GetValue(1)->GetIntValue(), -7);
  EXPECT_FALSE(r->GetValue(1)->IsUInt());
  EXPECT_TRUE(r->GetValue(2)->IsUInt());
  EXPECT_FALSE(r->GetValue(2)->IsInt());
  EXPECT_EQ(r->GetValue(2)->GetUIntValue(), 4000000000u);
  EXPECT_FALSE(r->GetValue(3)->IsInt());
  EXPECT_DOUBLE_EQ(r->GetValue(3)->GetDoubleValue(), 1.5);
  EXPECT_EQ(r->GetValue(4)->GetIntValue(), 4);
  EXPECT_EQ(r->GetValue(5)->GetStringValue().ToWString(), L"\u00e9\u4e2d\"\\");
  EXPECT_TRUE(r->GetValue(6)->GetBoolValue());
  EXPECT_TRUE(r->GetValue(7)->GetBoolValue());
  EXPECT_EQ(r->GetValue(8)->GetStringValue().ToString(), "undefined");
  // Getters of another type answer the empty value.
  EXPECT_EQ(r->GetValue(5)->GetIntValue(), 0);
  EXPECT_TRUE(r->GetValue(1)->GetStringValue().empty());
  EXPECT_TRUE(r->GetValue(99)->IsUndefined());
}

TEST_F(V8Test, ObjectsListKeysInInsertionOrder) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject();
  for (const char* key : {"zeta", "alpha", "mid"})
    object->SetValue(key, CefV8Value::CreateString(key), V8_PROPERTY_ATTRIBUTE_NONE);
  context->GetGlobal()->SetValue("o", object, V8_PROPERTY_ATTRIBUTE_NONE);
  ASSERT_TRUE(Eval("o.extra = 1; delete o.alpha; o.alpha = 2;")) << error;
  std::vector<CefString> keys;
  ASSERT_TRUE(object->GetKeys(keys));
  std::vector<std::string> names;
  for (const CefString& k : keys) names.push_back(k.ToString());
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "mid", "extra", "alpha"}));
  EXPECT_TRUE(object->HasValue("mid"));
  EXPECT_FALSE(object->HasValue("gone"));
}

TEST_F(V8Test, NativeFunctionsReachTheirHandler) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler;
  CefRefPtr<CefV8Value> api = CefV8Value::CreateObject();
  for (const char* name : {"echo", "fail", "Unknown"})
    api->SetValue(name, CefV8Value::CreateFunction(name, handler.get()),
                  V8_PROPERTY_ATTRIBUTE_NONE);
  context->GetGlobal()->SetValue("api", api, V8_PROPERTY_ATTRIBUTE_NONE);

  CefRefPtr<CefV8Value> r = Eval("var a = api.echo(1, 'two', {k: 3}); [a.length, a[1], a[2].k]");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->GetValue(0)->GetIntValue(), 3);
  EXPECT_EQ(r->GetValue(1)->GetStringValue().ToString(), "two");
  EXPECT_EQ(r->GetValue(2)->GetIntValue(), 3);
  r = Eval("typeof api.Unknown()");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->GetStringValue().ToString(), "undefined");
  r = Eval("try { api.fail(); 'no' } catch (e) { e.message }");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->GetStringValue().ToString(), "refused");
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"echo", "Unknown", "fail"}));

  CefRefPtr<CefV8Value> echo = api->GetValue("echo");
  EXPECT_TRUE(echo->IsFunction());
  EXPECT_EQ(echo->GetFunctionName().ToString(), "echo");
  EXPECT_EQ(echo->GetFunctionHandler().get(), static_cast<CefV8Handler*>(handler.get()));
}

TEST_F(V8Test, ScriptErrorsComeBackAsExceptionsAndFunctionsRunInTheirContext) {
  EXPECT_FALSE(Eval("throw new TypeError('bad thing')"));
  EXPECT_NE(error.find("bad thing"), std::string::npos);
  EXPECT_FALSE(Eval("var = ;"));
  EXPECT_NE(error.find("SyntaxError"), std::string::npos);

  CefRefPtr<CefV8Value> f = Eval("(function (a, b) { if (a < 0) throw 'neg'; return a + b; })");
  ASSERT_TRUE(f && f->IsFunction()) << error;
  CefRefPtr<CefV8Value> sum =
      f->ExecuteFunction(nullptr, {CefV8Value::CreateInt(2), CefV8Value::CreateInt(3)});
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->GetIntValue(), 5);
  EXPECT_FALSE(f->ExecuteFunction(nullptr, {CefV8Value::CreateInt(-1)}));
  EXPECT_EQ(f->GetException().ToString(), "neg");
}

TEST(V8Context, EachContextHasItsOwnGlobalAndObjectsDoNotCrossHeaps) {
  CefRefPtr<CefV8Context> a = CefV8Context::Create(nullptr), b = CefV8Context::Create(nullptr);
  EXPECT_FALSE(CefV8Context::GetCurrentContext());
  EXPECT_FALSE(CefV8Value::CreateObject()) << "objects need an entered context";
  CefRefPtr<CefV8Value> r;
  CefRefPtr<CefV8Exception> e;
  ASSERT_TRUE(a->Eval("var x = {v: 1}; x", "", 0, r, e));
  ASSERT_TRUE(b->Eval("typeof x", "", 0, r, e));
  EXPECT_EQ(r->GetStringValue().ToString(), "undefined");
  ASSERT_TRUE(a->Eval("x", "", 0, r, e));
  b->GetGlobal()->SetValue("y", r, V8_PROPERTY_ATTRIBUTE_NONE);
  ASSERT_TRUE(b->Eval("typeof y", "", 0, r, e));
  EXPECT_EQ(r->GetStringValue().ToString(), "undefined");
  b->Enter();
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(b));
  a->Enter();
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(a));
  a->Exit();
  b->Exit();
  EXPECT_FALSE(CefV8Context::GetCurrentContext());
}

}  // namespace

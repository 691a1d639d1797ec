/*
 * Drives the script engine through its native interface: values cross in both directions, scripts
 * call native handlers, and script errors come back to native code. All but one of the tests share
 * a fixture that enters a fresh context and evaluates scripts in it; the remaining one manages two
 * contexts itself. Two tests note the number of entered contexts beforehand and compare it after
 * failing calls, so that anything left behind shows up as a difference.
 */
#include <cef/cef_v8.h>

#define KEL_CEF_TESTING
#include <cef/test/cef_page_testing.h>

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// Records each call and answers by name: "echo" gives back its arguments as an
// array, "fail" throws, "exhausted" runs out of memory, everything else is unknown.
class RecordingHandler : public CefV8Handler {
 public:
  // The name is recorded before it is examined, so calls that throw or are unknown are listed too.
  // Returning true with `exception` set makes the script throw that text; returning false makes
  // the call yield undefined in the script.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    calls.push_back(name.ToString());
    if (name == CefString("echo")) {
      retval = CefV8Value::CreateArray(static_cast<int>(arguments.size()));
      for (size_t i = 0; i < arguments.size(); ++i)
        retval->SetValue(static_cast<int>(i), arguments[i]);
      return true;
    }
    if (name == CefString("kind")) {
      const bool text = !arguments.empty() && arguments[0]->IsString();
      retval = CefV8Value::CreateString(text ? "text" : "other");
      return true;
    }
    if (name == CefString("fail")) {
      exception = "refused";
      return true;
    }
    if (name == CefString("exhausted")) throw std::bad_alloc();
    return false;
  }
  std::vector<std::string> calls;
};

// Keeps one context entered throughout a test, since objects cannot be created without one. A
// failed Eval answers null and leaves its message in `error`; a later success does not clear it,
// so `error` is meaningful only right after a null result.
class V8Test : public ::testing::Test {
 protected:
  void SetUp() override {
    context = CefV8Context::Create(nullptr);
    ASSERT_TRUE(context);
    context->Enter();
  }
  // Balances the Enter of SetUp; otherwise the context would still be current when the next test
  // starts.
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
  // 4000000000 is above the largest signed 32-bit value, 2147483647, so it must come back as
  // unsigned, just as -7 must come back as signed.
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
  // The length counts two letters, a quote and a backslash, so neither of the last two may be lost
  // or doubled on the way.
  EXPECT_EQ(r->GetValue(4)->GetIntValue(), 4);
  EXPECT_EQ(r->GetValue(5)->GetStringValue().ToWString(), L"\u00e9\u4e2d\"\\");
  EXPECT_TRUE(r->GetValue(6)->GetBoolValue());
  EXPECT_TRUE(r->GetValue(7)->GetBoolValue());
  EXPECT_EQ(r->GetValue(8)->GetStringValue().ToString(), "undefined");
  // Getters of another type answer the empty value.
  EXPECT_EQ(r->GetValue(5)->GetIntValue(), 0);
  EXPECT_TRUE(r->GetValue(1)->GetStringValue().empty());
  // Reading past the nine elements gives an undefined value, not a null reference, so the result
  // can be used directly.
  EXPECT_TRUE(r->GetValue(99)->IsUndefined());
}

// The ids of held values wrap after 2^32: a value handed out long ago keeps its own, and
// none is 0, which stands for no value.
TEST_F(V8Test, HeldValueIdsWrapPastTheValuesStillHeld) {
  CefRefPtr<CefV8Value> first = Eval("({name: 'first'})");
  ASSERT_TRUE(first);
  // Starts two ids before the wrap: even at one id per evaluation, six results use 4294967294 and
  // 4294967295, skip 0 and go on into the low ids, where `first` may still hold its own.
  CefSetNextHeldV8ValueIdForTests(context, UINT32_MAX - 1);
  // Keeps the results alive together, so an id given out twice would show as a wrong name in the
  // checks below.
  std::vector<CefRefPtr<CefV8Value>> later;
  for (int i = 0; i < 6; ++i) later.push_back(Eval("({name: 'later" + std::to_string(i) + "'})"));
  EXPECT_EQ(first->GetValue("name")->GetStringValue().ToString(), "first");
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(later[i]->GetValue("name")->GetStringValue().ToString(), "later" + std::to_string(i));
}

TEST_F(V8Test, ObjectsListKeysInInsertionOrder) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject();
  for (const char* key : {"zeta", "alpha", "mid"})
    object->SetValue(key, CefV8Value::CreateString(key), V8_PROPERTY_ATTRIBUTE_NONE);
  context->GetGlobal()->SetValue("o", object, V8_PROPERTY_ATTRIBUTE_NONE);
  // Deleting a key gives up its place and adding it again puts it last: zeta, alpha, mid becomes
  // zeta, mid, extra, alpha. The script changes the very object that `object` refers to, so the
  // native side sees the new order.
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
  // One handler serves all three functions and tells them apart by the name it is given.
  for (const char* name : {"echo", "fail", "Unknown"})
    api->SetValue(name, CefV8Value::CreateFunction(name, handler.get()),
                  V8_PROPERTY_ATTRIBUTE_NONE);
  context->GetGlobal()->SetValue("api", api, V8_PROPERTY_ATTRIBUTE_NONE);

  // Covers the trip both ways: the arguments become native values, return as an array, and the
  // object among them still has its property.
  CefRefPtr<CefV8Value> r = Eval("var a = api.echo(1, 'two', {k: 3}); [a.length, a[1], a[2].k]");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->GetValue(0)->GetIntValue(), 3);
  EXPECT_EQ(r->GetValue(1)->GetStringValue().ToString(), "two");
  EXPECT_EQ(r->GetValue(2)->GetIntValue(), 3);
  // The handler declines this name, and the page sees undefined rather than an error.
  r = Eval("typeof api.Unknown()");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->GetStringValue().ToString(), "undefined");
  r = Eval("try { api.fail(); 'no' } catch (e) { e.message }");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->GetStringValue().ToString(), "refused");
  // Holds the calls made so far in script order; "kind" is registered only afterwards and so is
  // absent.
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"echo", "Unknown", "fail"}));
  // The engine keeps symbols as marked strings; a native function sees no text in one.
  api->SetValue("kind", CefV8Value::CreateFunction("kind", handler.get()),
                V8_PROPERTY_ATTRIBUTE_NONE);
  r = Eval("[api.kind('s'), api.kind(Symbol('s'))].join()");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->GetStringValue().ToString(), "text,other");

  CefRefPtr<CefV8Value> echo = api->GetValue("echo");
  EXPECT_TRUE(echo->IsFunction());
  EXPECT_EQ(echo->GetFunctionName().ToString(), "echo");
  EXPECT_EQ(echo->GetFunctionHandler().get(), static_cast<CefV8Handler*>(handler.get()));
}

// A native function that runs out of memory throws into the page (the engine is C, which
// no exception may cross), leaves no context entered, and the next call works.
TEST_F(V8Test, ANativeFunctionOutOfMemoryThrowsIntoThePage) {
  CefRefPtr<RecordingHandler> handler = new RecordingHandler;
  for (const char* name : {"exhausted", "echo"})
    context->GetGlobal()->SetValue(name, CefV8Value::CreateFunction(name, handler.get()),
                                   V8_PROPERTY_ATTRIBUTE_NONE);
  // The fixture already has a context entered, so the count is compared with this starting value
  // and not with zero.
  const size_t entered = CefEnteredV8ContextsForTests();
  CefRefPtr<CefV8Value> r =
      Eval("try { exhausted(1, 'two'); 'no' } catch (e) { e.name + ': ' + e.message }");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->GetStringValue().ToString(), "RangeError: out of memory");
  EXPECT_EQ(CefEnteredV8ContextsForTests(), entered);
  // Without a catch in the script, the same failure must end the evaluation and arrive as its
  // error text.
  EXPECT_FALSE(Eval("exhausted()"));
  EXPECT_NE(error.find("out of memory"), std::string::npos) << error;
  r = Eval("echo(5)[0]");
  ASSERT_TRUE(r) << error;
  EXPECT_EQ(r->GetIntValue(), 5);
}

TEST_F(V8Test, ScriptErrorsComeBackAsExceptionsAndFunctionsRunInTheirContext) {
  EXPECT_FALSE(Eval("throw new TypeError('bad thing')"));
  EXPECT_NE(error.find("bad thing"), std::string::npos);
  EXPECT_FALSE(Eval("var = ;"));
  EXPECT_NE(error.find("SyntaxError"), std::string::npos);

  CefRefPtr<CefV8Value> f = Eval("(function (a, b) { if (a < 0) throw 'neg'; return a + b; })");
  ASSERT_TRUE(f && f->IsFunction()) << error;
  // Runs the function from native code: 2 and 3 pass the sign test and give 5, while -1 below
  // takes the throwing branch.
  CefRefPtr<CefV8Value> sum =
      f->ExecuteFunction(nullptr, {CefV8Value::CreateInt(2), CefV8Value::CreateInt(3)});
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->GetIntValue(), 5);
  // A throw inside the function answers null, and the thrown text is then read from the function
  // value itself.
  EXPECT_FALSE(f->ExecuteFunction(nullptr, {CefV8Value::CreateInt(-1)}));
  EXPECT_EQ(f->GetException().ToString(), "neg");
}

// Uses no fixture because it first needs a state in which no context is entered. Evaluating works
// without entering, but creating an object does not.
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
  // The object belongs to the heap of `a`, so setting it in `b` leaves `y` undefined there.
  b->GetGlobal()->SetValue("y", r, V8_PROPERTY_ATTRIBUTE_NONE);
  ASSERT_TRUE(b->Eval("typeof y", "", 0, r, e));
  EXPECT_EQ(r->GetStringValue().ToString(), "undefined");
  // Entered contexts nest: the last one entered is current, and exits must come in reverse order,
  // here `a` before `b`.
  b->Enter();
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(b));
  a->Enter();
  EXPECT_TRUE(CefV8Context::GetCurrentContext()->IsSame(a));
  a->Exit();
  b->Exit();
  EXPECT_FALSE(CefV8Context::GetCurrentContext());
}

// Reads its argument the ways native functions do: keys, a property, a length and a
// function's name; answers how many reads failed.
class ReadingHandler : public CefV8Handler {
 public:
  // Carries on after a failed read, so the later reads also run while a script error is already
  // pending. A read fails when it answers false or a null reference; an undefined value counts as
  // success, so {url: 1} gives 0 although it has no element 0.
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    if (arguments.empty()) return false;
    CefRefPtr<CefV8Value> value = arguments[0];
    int failed = 0;
    std::vector<CefString> keys;
    failed += !value->GetKeys(keys);
    failed += !value->GetValue("url");
    failed += !value->GetValue(0);
    failed += !value->HasValue("url");
    // The results of these two reads are not counted; they are made for the script code they may
    // trigger in a proxy or getter.
    value->GetArrayLength();
    value->GetFunctionName();
    retval = CefV8Value::CreateInt(failed);
    return true;
  }
};

// A script error raised while a native function reads a page's value (an ownKeys or
// get trap, a getter) is thrown into the page as that very error when the function
// returns: no context stays entered and every value the call held is released, call
// after call.
TEST_F(V8Test, ErrorsOfReadsInsideANativeFunctionReachThePageAsItsOwnError) {
  CefRefPtr<ReadingHandler> handler = new ReadingHandler;
  context->GetGlobal()->SetValue("read", CefV8Value::CreateFunction("read", handler.get()),
                                 V8_PROPERTY_ATTRIBUTE_NONE);
  // `catching` compares by identity, so a new error with the same message would give "other" and
  // fail. A normal return gives "answer" and the number of failed reads.
  ASSERT_TRUE(Eval("var boom = new Error('boom');"
                   "function thrower() { throw boom; }"
                   "function catching(v) { try { return 'answer ' + read(v); }"
                   "  catch (e) { return e === boom ? 'own error' : 'other ' + e; } }"))
      << error;
  const struct {
    const char* value;
    const char* expected;
  } rows[] = {
      {"new Proxy({}, {ownKeys: thrower})", "own error"},
      {"new Proxy({}, {get: thrower})", "own error"},
      {"new Proxy({}, {has: thrower})", "own error"},
      {"Object.defineProperty({}, 'url', {get: thrower, enumerable: true})", "own error"},
      {"new Proxy([1], {get: thrower})", "own error"},
      {"new Proxy(function () {}, {get: thrower})", "own error"},
      {"({url: 1})", "answer 0"},
  };
  const size_t entered = CefEnteredV8ContextsForTests();
  // Taken after the setup, so that whatever the handler and helper functions hold is already in
  // the starting value.
  const size_t held = CefHeldV8ValuesForTests(context);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    // Repeating each row lets a value leaked per call add up, and shows that a pending error does
    // not spill into the next call.
    for (int i = 0; i < 200; ++i) {
      CefRefPtr<CefV8Value> r = Eval(std::string("catching(") + row.value + ")");
      ASSERT_TRUE(r) << error;
      ASSERT_EQ(r->GetStringValue().ToString(), row.expected);
      ASSERT_EQ(CefEnteredV8ContextsForTests(), entered);
    }
    // Each result is released at the end of its pass, so the count must be back at its starting
    // value here.
    EXPECT_EQ(CefHeldV8ValuesForTests(context), held);
  }
  // Uncaught, the error ends the script with its own text.
  EXPECT_FALSE(Eval("read(new Proxy({}, {ownKeys: thrower}))"));
  EXPECT_NE(error.find("boom"), std::string::npos) << error;
  EXPECT_EQ(CefEnteredV8ContextsForTests(), entered);

  // Read from native code outside any call, the value reports the error.
  CefRefPtr<CefV8Value> proxy = Eval("new Proxy({}, {get: thrower})");
  ASSERT_TRUE(proxy);
  EXPECT_FALSE(proxy->GetValue("x"));
  EXPECT_NE(proxy->GetException().ToString().find("boom"), std::string::npos);
  std::vector<CefString> keys;
  // Listing keys does not go through the get trap, so it succeeds, and that success clears the
  // error left by the failed read.
  EXPECT_TRUE(proxy->GetKeys(keys));
  EXPECT_TRUE(proxy->GetException().empty());
}

}  // namespace

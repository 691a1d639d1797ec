// Every method of window.KelWorkbench called by a hostile page: proxies whose traps
// throw, getters and conversions that throw, extreme numbers, huge and broken texts,
// deeply nested arrays, wrong types, and too few or too many arguments. Each call must
// end in an answer or an exception for the page, leave no script context entered and
// hold no page value afterwards; the methods that read page objects are called many
// times to show that memory stays bounded.
#include "EditorPageFixture.h"

#include "bridge/PageMethods.h"

#include <kel_test/CostGrowth.h>
#include <kel_test/TempFolder.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count (its header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the process has allocated now.
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The hostile values, by name, made by the page itself.
const char kHostileScript[] = R"JS(
var boom = new Error('boom');
function thrower() { throw boom; }
var trapsThatThrow = {};
['get', 'set', 'has', 'ownKeys', 'getOwnPropertyDescriptor', 'defineProperty',
 'deleteProperty', 'apply', 'construct', 'getPrototypeOf', 'enumerate'].forEach(
  function (k) { trapsThatThrow[k] = thrower; });
function withThrowingGetters(target) {
  ['0', '1', 'url', 'file', 'path', 'name', 'keys', 'data', 'length'].forEach(function (k) {
    try { Object.defineProperty(target, k, { get: thrower, enumerable: true }); } catch (e) {}
  });
  return target;
}
function deep(n) { var a = []; for (var i = 0; i < n; ++i) a = [a]; return a; }
var hugeLength = []; hugeLength.length = 4294967295;
var HOSTILE = {
  proxy: new Proxy({}, trapsThatThrow),
  proxyArray: new Proxy([1, 2], trapsThatThrow),
  proxyFunction: new Proxy(function () {}, trapsThatThrow),
  getters: withThrowingGetters({}),
  getterArray: withThrowingGetters(['a', 'b']),
  conversions: { toString: thrower, valueOf: thrower },
  conversionArray: [{ toString: thrower, valueOf: thrower }],
  nan: NaN,
  infinity: Infinity,
  minusInfinity: -Infinity,
  minusZero: -0,
  above2p53: 9007199254740993,
  text1e6: new Array(1000001).join('a'),
  nulText: 'a\u0000b',
  lineSeparator: 'a\u2028b',
  loneSurrogate: 'a\ud800b',
  deepArray: deep(10000),
  hugeLengthArray: hugeLength,
  undefinedValue: undefined,
  nullValue: null,
  boolValue: true,
  functionValue: function () { return 1; },
  symbolValue: Symbol('s'),
  plainObject: { url: 'x' },
  textArray: ['a', 'b']
};
// A text of n pieces, and an array of n pieces, of the shapes that break in-place work:
// line feeds and separators to replace, parents to resolve, markup to escape.
var COST_PIECE = 'a\n/../\\&<%20|.';
function setCostValues(n) {
  HOSTILE.costText = new Array(n + 1).join(COST_PIECE);
  HOSTILE.costArray = [];
  for (var i = 0; i < n; ++i) HOSTILE.costArray.push(COST_PIECE);
  return 'set';
}
// Calls the method with the shape's arguments: 0 none, 1 the value alone, 8 the value in
// eight places (every argument of the wrong type, and too many).
function hostileCall(name, key, shape) {
  var v = HOSTILE[key];
  var args = shape === 0 ? [] : shape === 1 ? [v] : [v, v, v, v, v, v, v, v];
  try {
    KelWorkbench[name].apply(KelWorkbench, args);
    return 'answer';
  } catch (e) {
    return 'exception';
  }
}
)JS";

const char* const kValues[] = {
    "proxy",         "proxyArray",    "proxyFunction",   "getters",      "getterArray",
    "conversions",   "conversionArray", "nan",           "infinity",     "minusInfinity",
    "minusZero",     "above2p53",     "text1e6",         "nulText",      "lineSeparator",
    "loneSurrogate", "deepArray",     "hugeLengthArray", "undefinedValue", "nullValue",
    "boolValue",     "functionValue", "symbolValue",     "plainObject",  "textArray"};

// Methods that read no argument and take long for every call (a new key pair): called
// with no arguments and with eight of one value only.
const char* const kArgumentFreeAndSlow[] = {"CryproRSA_CreateKeys"};

// The methods that read into page objects (keys, elements, lengths), each with a value
// whose reads throw.
const struct {
  const char* method;
  const char* value;
} kObjectReaders[] = {{"checkAuth", "proxy"},
                      {"SetDropFiles", "getterArray"},
                      {"_DownloadFiles", "getterArray"},
                      {"_CloudCryptoUpload", "getterArray"}};

class HostileCallsTest : public EditorPageTest {
 protected:
  void SetUp() override {
    EditorPageTest::SetUp();
    // Hostile texts may name files: whatever a method writes or removes by a relative
    // name stays in the scratch folder.
    previous_ = std::filesystem::current_path();
    std::filesystem::create_directories(folder_ / "work");
    std::filesystem::create_directories(folder_ / "doc");
    std::filesystem::current_path(folder_ / "work");
    Open("file://" + (folder_ / "page/index.html").string(), false);
    ShowLocalDocument(main, (folder_ / "doc").string());
    Take();
    ASSERT_EQ(Eval(main, std::string(kHostileScript) + "'ready'"), "ready");
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    EditorPageTest::TearDown();
  }

  // One call; its outcome ("answer" or "exception"), with nothing left entered.
  std::string Call(const std::string& method, const std::string& value, int shape) {
    const std::string outcome = Eval(main, "hostileCall('" + method + "', '" + value + "', " +
                                               std::to_string(shape) + ")");
    EXPECT_EQ(CefEnteredV8ContextsForTests(), 0u) << method << " " << value << " " << shape;
    return outcome;
  }

  kel_test::TempFolder folder_{"hostile-calls"};
  std::filesystem::path previous_;
};

TEST_F(HostileCallsTest, EveryMethodAnswersOrThrowsForEveryHostileValue) {
  for (const char* method : kArgumentFreeAndSlow) ASSERT_NE(NSPageMethods::Find(method), nullptr);
  const size_t held = CefHeldV8ValuesForTests(main->GetV8Context());
  std::map<std::string, int> exceptions;
  for (const NSPageMethods::PageMethod& method : NSPageMethods::All()) {
    SCOPED_TRACE(method.name);
    std::string outcome = Call(method.name, "nullValue", 0);
    ASSERT_TRUE(outcome == "answer" || outcome == "exception") << outcome;
    const bool slow = std::find(std::begin(kArgumentFreeAndSlow), std::end(kArgumentFreeAndSlow),
                                std::string(method.name)) != std::end(kArgumentFreeAndSlow);
    for (const char* value : kValues) {
      SCOPED_TRACE(value);
      if (slow && value != std::string("proxy")) continue;
      // Each argument of the long text costs a conversion of a million characters: it
      // goes once per method.
      const bool costly = std::string(value) == "text1e6";
      for (int shape : {1, 8}) {
        if (costly && shape != 1) continue;
        outcome = Call(method.name, value, shape);
        ASSERT_TRUE(outcome == "answer" || outcome == "exception") << shape << ": " << outcome;
        if (outcome == "exception") ++exceptions[method.name];
      }
    }
    Take();
  }
  EXPECT_EQ(CefHeldV8ValuesForTests(main->GetV8Context()), held);
  std::cout << "Methods that threw for some hostile values:";
  for (const auto& [name, count] : exceptions) std::cout << " " << name << "(" << count << ")";
  std::cout << "\n";
}

// The methods that read page objects, called again and again with values whose reads
// throw: nothing stays held or entered, and the process's memory stays put.
TEST_F(HostileCallsTest, ObjectReadersStayBoundedOverManyThrowingCalls) {
  const size_t held = CefHeldV8ValuesForTests(main->GetV8Context());
  for (const auto& reader : kObjectReaders) {
    ASSERT_NE(NSPageMethods::Find(reader.method), nullptr) << reader.method;
    SCOPED_TRACE(std::string(reader.method) + " " + reader.value);
    const std::string calls = std::string("for (var i = 0; i < 500; ++i) hostileCall('") +
                              reader.method + "', '" + reader.value + "', 1);";
    Eval(main, calls);  // warms up the engine's and the handler's caches
    Take();
    const size_t before = AllocatedBytes();
    // 10,000 calls; what they send is dropped between rounds.
    for (int round = 0; round < 20; ++round) {
      Eval(main, calls);
      Take();
    }
    EXPECT_EQ(CefEnteredV8ContextsForTests(), 0u);
    EXPECT_EQ(CefHeldV8ValuesForTests(main->GetV8Context()), held);
    const size_t after = AllocatedBytes();
    EXPECT_LT(after, before + (2u << 20)) << "grew by " << (after - before) << " bytes";
  }
}

// One 4,096-character text referenced from each of 8,192 elements would convert to 128 MiB:
// every method that reads a text array refuses it quietly (no method throws into the page)
// and does nothing (no dropped files, nothing in the changes file); a short array still reads.
TEST_F(HostileCallsTest, TextArraysAreBoundedByTheBytesOfTheirTexts) {
  Eval(main, "var big = new Array(4097).join('x'); var refs = [];"
             "for (var i = 0; i < 8192; ++i) refs.push(big); 'ready'");
  const auto documentBytes = [&] {
    uintmax_t bytes = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder_ / "doc"))
      if (file.is_regular_file()) bytes += file.file_size();
    return bytes;
  };
  const struct {
    const char* call;
  } calls[] = {{"SetDropFiles(refs)"},
               {"_DownloadFiles(refs)"},
               {"_DownloadFiles(['a'], refs)"},
               {"_CloudCryptoUpload(refs)"},
               {"LocalFileSaveChanges(refs, 0, refs.length)"}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Eval(main, std::string("try { KelWorkbench.") + c.call +
                             "; 'answer' } catch (e) { e.message }"),
              "answer");
    EXPECT_EQ(CefEnteredV8ContextsForTests(), 0u);
    EXPECT_EQ(Eval(main, "String(KelWorkbench.GetDropFiles().length)"), "0");
    EXPECT_LT(documentBytes(), 100000u);
  }
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(Eval(main, "KelWorkbench.SetDropFiles(['a', big]); "
                       "String(KelWorkbench.GetDropFiles().length)"), "2");
}

// Each method with a long text, then a long array, as its first argument, then the text as
// every argument: doubling them may cost at most about twice as much (work on this thread:
// the call and the method).
class PageMethodCostTest : public HostileCallsTest,
                           public testing::WithParamInterface<std::string> {};

TEST_P(PageMethodCostTest, CostsLinearTimeAndMemoryInTextAndArrayArguments) {
  const std::string method = GetParam();
  size_t made = 0;  // the page makes the values of one size once
  const auto calls = [&](const char* value, int shape) {
    return [this, &made, method, value, shape](size_t n) {
      if (made != n)
        EXPECT_EQ(Eval(main, "setCostValues(" + std::to_string(n) + ")"), "set");
      made = n;
      Take();
      return [this, method, value, shape] { Call(method, value, shape); };
    };
  };
  // Each call crosses the script engine and the sanitizer's allocator, whose page faults
  // count as this thread's time: linear methods read up to about 2.7 times under the whole
  // suite's load, a method that is quadratic about 4 times. Texts start above 128 KiB, the
  // largest block that allocator pools: a text that crosses it between n and 2n pays fresh
  // pages at 2n only, which read as up to 3 times.
  constexpr double kLimit = 3.0;
  kel_test::ExpectLinearGrowth({
      {"text", calls("costText", 1), 1 << 14, 1 << 16, true},
      {"array", calls("costArray", 1), 1 << 10, 1 << 12, true},
      {"text in every place", calls("costText", 8), 1 << 14, 1 << 16, true},
  }, kLimit);
}

std::vector<std::string> MethodsWithArguments() {
  std::vector<std::string> names;
  const auto listed = [](const auto& list, const char* name) {
    return std::find(std::begin(list), std::end(list), std::string(name)) != std::end(list);
  };
  for (const NSPageMethods::PageMethod& method : NSPageMethods::All())
    if (!listed(kArgumentFreeAndSlow, method.name))
      names.push_back(method.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, PageMethodCostTest, testing::ValuesIn(MethodsWithArguments()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

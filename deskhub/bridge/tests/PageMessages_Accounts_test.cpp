#include "PageFixture.h"

#include "bridge/ScriptText.h"

namespace {

const char kEvil[] = "a\"b\\c\nd</script>'); window.pwned = 1; //";

// Page callbacks that record their calls as name + JSON of the arguments.
const char kRecorder[] =
    "window.__calls = []; window.alert = function () { window.pwned = 1; };"
    "function rec(n) { return function () {"
    "  __calls.push(n + JSON.stringify([].slice.call(arguments))); }; }"
    "window.on_is_cookie_present = rec('cookie'); window.on_check_auth = rec('auth');"
    "window.on_set_cookie = rec('setcookie'); window.UpdateInstallPlugins = rec('plugins');"
    "window.OnNativeReturnCallback = rec('ret');"
    "window.DesktopOfflineAppDocumentSignatures = rec('signatures');"
    "window.editor = { DemonstrationReporterMessages: rec('fromreporter'),"
    "                  DemonstrationToReporterMessages: rec('toreporter') };"
    "KelWorkbench.getHashCallback = rec('hash');"
    "window.onSystemMessage = rec('system');"
    "window.Kel = { plugin: { onSystemMessage: rec('plugin') } };"
    "function last() { return __calls.length ? __calls[__calls.length - 1] : 'none'; }";

using Row = PageRow;

class PageMessagesAccountsTest : public BridgePageTest {
 protected:
  void SetUp() override {
    BridgePageTest::SetUp();
    OpenPage("https://portal.example/index.html");
    PrepareFrames(kRecorder, kEvil);
  }
  void Expect(const Row& row, bool answer) { ExpectRow(row, answer); }
  // A frame of the page named name, with the recorder installed.
  CefRefPtr<CefFrame> AddFrame(int64_t id, const std::string& name, int64_t parent = 1,
                               const std::string& url = "https://portal.example/p") {
    CefRefPtr<CefFrame> f = CefAddFrameForTests(page, id, name, url, parent);
    f->ExecuteJavaScript(kRecorder, "", 0);
    return f;
  }
};

TEST_F(PageMessagesAccountsTest, EachMessageCallsThePageInItsFrame) {
  const std::string evil = std::string("s:") + kEvil;
  const Row rows[] = {
      {"on_is_cookie_present",
       {"b:true", evil},
       1,
       "last() === 'cookie' + JSON.stringify([true, EVIL])"},
      {"on_is_cookie_present", {}, 1, "last() === 'cookie[false,\"\"]'"},
      {"on_check_auth",
       {"i:2", "s:https://a/", evil, "s:https://b\"/", "s:v\"w"},
       1,
       "last() === 'auth' + JSON.stringify([{'https://a/': EVIL, 'https://b\"/': 'v\"w'}])"},
      {"on_check_auth", {"i:0", "s:u", "s:v"}, 1, "last() === 'auth[{}]'"},
      {"on_check_auth", {"i:-3"}, 1, "last() === 'auth[{}]'"},
      // A count beyond the pairs the message holds lists only those pairs.
      {"on_check_auth", {"i:2147483647", "s:u", "s:v"}, 1, "last() === 'auth[{\"u\":\"v\"}]'"},
      {"on_set_cookie", {}, 1, "last() === 'setcookie[]'"},
      {"update_install_plugins", {}, 2, "last() === 'plugins[]'"},
      {"on_signature_update_signatures",
       {evil},
       2,
       "last() === 'signatures' + JSON.stringify([EVIL])"},
      {"from_reporter_message",
       {evil},
       2,
       "last() === 'fromreporter' + JSON.stringify([{data: EVIL}])"},
      {"to_reporter_message",
       {evil},
       1,
       "last() === 'toreporter' + JSON.stringify([{data: EVIL}])"},
      {"file_get_hash_callback",
       {"s:q+8=", "s:3", "s:{\"hash\":\"q+8=\",\"docinfo\":\"{\\\"a\\\":1}\"}"},
       3,
       "last() === 'hash' + JSON.stringify(['q+8=', {hash: 'q+8=', docinfo: '{\"a\":1}'}]) && "
       "KelWorkbench.getHashCallback === null"},
  };
  for (const Row& row : rows) Expect(row, true);
  // The reporter's two directions reach different frames.
  EXPECT_EQ(Eval(main, "__calls.some(function (c) { return c.indexOf('fromreporter') == 0; })"),
            "false");
  EXPECT_EQ(Eval(editor, "__calls.some(function (c) { return c.indexOf('toreporter') == 0; })"),
            "false");
}

TEST_F(PageMessagesAccountsTest, ScriptValuesArriveAsDataOrUndefined) {
  // The page sets its callback once per request; the answer clears it.
  const std::string again = "KelWorkbench.getHashCallback = rec('hash')";
  Expect({"file_get_hash_callback",
          {"s:h", "s:2", "s:1); window.pwned = (1"},
          2,
          "last() === 'hash[\"h\",null]'"},
         true);
  Eval(editor, again);
  Expect({"file_get_hash_callback",
          {"s:h", "s:2", "s:[1,\"2\"]"},
          2,
          "last() === 'hash[\"h\",[1,\"2\"]]'"},
         true);
  // A hash answer for a frame that is gone runs nowhere.
  Eval(editor, again);
  Expect({"file_get_hash_callback", {"s:h", "s:42", "s:1"}, 2, "__calls.length === 2"}, true);
}

TEST_F(PageMessagesAccountsTest, SignatureAnswersRunTheirCallbackThenGoToTheRouter) {
  const char* names[] = {"on_signature_defaultcertificate_ret",
                         "on_signature_selectsertificate_ret", "on_signature_viewcertificate_ret"};
  size_t routed = delegate->GetMessageRouter()->GetMessageCount();
  for (const char* name : names) {
    const std::string check = std::string("last() === 'ret' + JSON.stringify(['") + name +
                              "', {id: 'x\"</script>', n: -1}])";
    Expect({name, {"s:{\"id\":\"x\\\"</script>\",\"n\":-1}"}, 2, check.c_str()}, false);
    EXPECT_EQ(delegate->GetMessageRouter()->GetMessageCount(), ++routed);
  }
  Expect({names[2], {"s:-1"}, 2, "last() === 'ret[\"on_signature_viewcertificate_ret\",-1]'"},
         false);
  Expect({names[0],
          {"s:1); window.pwned = (1"},
          2,
          "last() === 'ret[\"on_signature_defaultcertificate_ret\",null]'"},
         false);
  Expect({names[1], {}, 2, "last() === 'ret[\"on_signature_selectsertificate_ret\",null]'"}, false);
}

TEST_F(PageMessagesAccountsTest, SystemMessageFromTheBrowserGoesToTheFirstSystemFrame) {
  // Claimants made first: a frame nested in another and one of a foreign origin.
  CefRefPtr<CefFrame> nested = AddFrame(7, "system_kel_nested", 3);
  CefRefPtr<CefFrame> foreign = AddFrame(8, "system_kel_foreign", 1, "https://evil.example/s");
  CefRefPtr<CefFrame> first = AddFrame(4, "system_kel_a");
  CefRefPtr<CefFrame> second = AddFrame(5, "system_kel_b");
  ASSERT_TRUE(Deliver(Make("send_system_message", {"s:{\"type\":\"x\"}"})));
  EXPECT_EQ(Eval(first, "__calls.join('|')"), "system[{\"type\":\"x\"}]");
  EXPECT_EQ(Eval(first, "'isSendSystemMessage' in KelWorkbench"), "false");
  for (CefRefPtr<CefFrame> f : {second, nested, foreign}) EXPECT_EQ(Eval(f, "__calls.length"), "0");
  for (CefRefPtr<CefFrame> f : {main, editor, side}) EXPECT_EQ(Eval(f, "__calls.length"), "0");

  // A message that is not JSON goes back to the browser through sendSystemMessage.
  Eval(first, "KelWorkbench.sendSystemMessage = rec('back')");
  ASSERT_TRUE(Deliver(Make("send_system_message", {"s:{oops"})));
  EXPECT_EQ(Eval(first, "last()"), "back[null]");
}

TEST_F(PageMessagesAccountsTest, SystemMessageWithoutSystemFrameRunsNothing) {
  AddFrame(4, "iframe_kel.{p}");
  ASSERT_TRUE(Deliver(Make("send_system_message", {"s:{}"})));
  ASSERT_TRUE(Deliver(Make("send_system_message", {})));
  for (CefRefPtr<CefFrame> f : {main, editor, side, page->GetFrame(int64_t{4})})
    EXPECT_EQ(Eval(f, "__calls.length"), "0");
}

TEST_F(PageMessagesAccountsTest, SystemMessageFromAFrameGoesToItAndToTheNextPluginFrame) {
  CefRefPtr<CefFrame> nested = AddFrame(7, "iframe_kel.{nested}", 3);
  CefRefPtr<CefFrame> sender = AddFrame(4, "iframe_kel.{sender}");
  CefRefPtr<CefFrame> plugin = AddFrame(5, "iframe_kel.{other}");
  CefRefPtr<CefFrame> later = AddFrame(6, "iframe_kel.{later}");
  ASSERT_TRUE(Deliver(Make("send_system_message", {"s:[\"m\"]", "s:4"})));
  EXPECT_EQ(Eval(sender, "__calls.join('|')"), "system[[\"m\"]]");
  EXPECT_EQ(Eval(plugin, "__calls.join('|')"), "plugin[[\"m\"]]");
  EXPECT_EQ(Eval(later, "__calls.length"), "0");
  EXPECT_EQ(Eval(nested, "__calls.length"), "0");

  // An unknown sender: no S2, and the first plugin frame gets the message.
  ASSERT_TRUE(Deliver(Make("send_system_message", {"s:2", "s:77"})));
  EXPECT_EQ(Eval(sender, "last()"), "plugin[2]");
  EXPECT_EQ(Eval(plugin, "__calls.length"), "1");
}

TEST_F(PageMessagesAccountsTest, InsertedTextsArriveIntactAndRunNothing) {
  CefRefPtr<CefFrame> system = AddFrame(4, "system_kel");
  for (const std::string& text : HostileTexts()) {
    SCOPED_TRACE(text);
    PrepareFrames(kRecorder, text);
    PrepareFrame(system, kRecorder, text);
    const std::string s = "s:" + text;
    const Row rows[] = {
        {"on_is_cookie_present",
         {"b:false", s},
         1,
         "last() === 'cookie' + JSON.stringify([false, EVIL])"},
        {"on_check_auth", {"i:1", s, s}, 1, "last() === 'auth' + JSON.stringify([{[EVIL]: EVIL}])"},
        {"on_signature_update_signatures",
         {s},
         2,
         "last() === 'signatures' + JSON.stringify([EVIL])"},
        {"from_reporter_message",
         {s},
         2,
         "last() === 'fromreporter' + JSON.stringify([{data: EVIL}])"},
        {"to_reporter_message", {s}, 1, "last() === 'toreporter' + JSON.stringify([{data: EVIL}])"},
        {"file_get_hash_callback",
         {s, "s:3", s},
         3,
         "last() === 'hash' + JSON.stringify([EVIL, (function () { try { return "
         "JSON.parse(EVIL); } catch (e) { return null; } })()])"},
    };
    for (const Row& row : rows) Expect(row, true);
    ASSERT_TRUE(Deliver(Make("send_system_message", {"s:{\"t\":" + JsStringLiteral(text) + "}"})));
    EXPECT_EQ(Eval(system, "last() === 'system' + JSON.stringify([{t: EVIL}])"), "true");
    EXPECT_EQ(Eval(system, "typeof window.pwned"), "undefined");
  }
}

}  // namespace

/*
 * Drives one spell check through a real renderer process and back. The page's native call comes
 * out as a message, the test plays the browser and answers it, and the page's callback reports the
 * result with a second native call. The steps depend on their order, since messages are picked by
 * their position in everything received so far.
 */
#include <cef/cef_app.h>
#include <cef/test/cef_test_harness.h>

#include <gtest/gtest.h>

namespace {

// One object serves as the application and its browser process handler. The name=value texts are
// the startup properties the new renderer process receives.
class StartupApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extraInfo) override {
    extraInfo->SetString(0, "onlypass=3");
    extraInfo->SetString(1, "cryptomode=0");
  }
};

// Plain names let a mismatch print the whole sequence at once.
std::vector<std::string> Names(const std::vector<CefRefPtr<CefProcessMessage>>& messages) {
  std::vector<std::string> names;
  for (const auto& m : messages) names.push_back(m->GetName().ToString());
  return names;
}

// An editor page in a real renderer process asks for a spell check; the browser's
// answer runs the page's callback, which reports back through another native call.
TEST(PageRenderer, ABrowserAnswerRunsThePageCallback) {
  CefSettings settings;
  settings.no_sandbox = 1;
  // With the message loop on its own thread, the test body can go on and wait for messages itself.
  settings.multi_threaded_message_loop = 1;
  settings.browser_subprocess_path = PAGE_RENDERER;
  CefRefPtr<StartupApp> app = new StartupApp();
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, app.get(), nullptr));
  int id = CefStartRendererForTests();
  ASSERT_GE(id, 0);

  CefRefPtr<CefProcessMessage> open = CefProcessMessage::Create("test_open_page");
  open->GetArgumentList()->SetString(0, "file:///opt/kel/editors/index.html");
  open->GetArgumentList()->SetString(
      1,
      "<script>window.kel_nativeOnSpellCheck = function (a) {"
      "  window.got = a.words.join(); KelWorkbench.js_message('spell-done', window.got); };"
      "window.addEventListener('DOMContentLoaded', function () {"
      "  setTimeout(function () { KelWorkbench.SpellCheck('{\"words\":[\"teh\"]}'); }, 0); });"
      "</script>");
  ASSERT_TRUE(CefSendToRendererForTests(id, open));
  // Two contexts announce themselves before the spell check, which the page starts from a timer
  // after loading.
  auto messages = CefMessagesFromRendererForTests(id, 5);
  ASSERT_EQ(
      Names(messages),
      (std::vector<std::string>{"on_init_js_context", "on_js_context_created", "on_init_js_context",
                                "on_js_context_created", "spell_check_task"}));
  CefRefPtr<CefListValue> task = messages[4]->GetArgumentList();
  EXPECT_EQ(task->GetString(1).ToString(), "{\"words\":[\"teh\"]}");
  // This is the asking frame's id as text; the answer carries it back so that the callback runs in
  // that frame.
  EXPECT_EQ(task->GetString(2).ToString(), "2");

  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create("spell_check_response");
  answer->GetArgumentList()->SetString(0, "{\"words\":[\"the\", \"</script>\\\"\"]}");
  answer->GetArgumentList()->SetString(1, task->GetString(2));
  ASSERT_TRUE(CefSendToRendererForTests(id, answer));
  CefRefPtr<CefProcessMessage> eval = CefProcessMessage::Create("test_eval");
  eval->GetArgumentList()->SetInt(0, 2);
  eval->GetArgumentList()->SetString(1, "window.got");
  ASSERT_TRUE(CefSendToRendererForTests(id, eval));

  messages = CefMessagesFromRendererForTests(id, 7);
  ASSERT_EQ(messages.size(), 7u);
  EXPECT_EQ(messages[5]->GetName().ToString(), "js_message");
  EXPECT_EQ(messages[5]->GetArgumentList()->GetString(0).ToString(), "spell-done");
  // Joining "the" and the script end tag with its quote shows that the answer arrived as data,
  // unchanged.
  EXPECT_EQ(messages[5]->GetArgumentList()->GetString(1).ToString(), "the,</script>\"");
  EXPECT_EQ(messages[6]->GetName().ToString(), "test_eval_ret");
  EXPECT_EQ(messages[6]->GetArgumentList()->GetString(0).ToString(), "the,</script>\"");
  // Shutdown comes first so that the renderer has ended and has an exit code to read.
  CefShutdown();
  EXPECT_EQ(CefRendererExitCodeForTests(id), 0);
}

}  // namespace

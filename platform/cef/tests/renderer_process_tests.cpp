/*
 * Starts a real renderer as a child process and checks what passes between it and the browser
 * process. The application object fills a startup list before the launch, then messages go out and
 * their echoes come back, and shutdown ends the child. CefInitialize must come before the renderer
 * is started, and the exit code is known only after CefShutdown. The last tests run the process
 * entry and the renderer program without that framework.
 */
#include <cef/cef_app.h>
#include <cef/test/cef_test_harness.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>

namespace {

// The application is its own browser process handler, so one object receives both callbacks and
// keeps what the test checks afterwards.
class StartupApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  // The entries are chosen to break careless passing: one has several equals signs and the other
  // has UTF-8 bytes beyond ASCII. Both must come back unchanged.
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extraInfo) override {
    onIoThread = CefCurrentlyOn(TID_IO);
    extraInfo->SetString(0, "key=value=with=equals");
    extraInfo->SetString(1, "path=/tmp/\xc3\xa9t\xc3\xa9");
  }
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> line) override {
    line->AppendSwitchWithValue("lang", "en-US");
  }
  bool onIoThread = false;
};

// The child is a separate program named by path, so the test program is not started again as its
// own renderer.
CefSettings RendererSettings() {
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.multi_threaded_message_loop = 1;
  settings.browser_subprocess_path = CEF_TEST_RENDERER;
  return settings;
}

TEST(RendererProcess, CarriesTheStartupListAndMessagesAndEndsWithCodeZero) {
  CefRefPtr<StartupApp> app = new StartupApp();
  ASSERT_TRUE(CefInitialize(CefMainArgs(), RendererSettings(), app.get(), nullptr));
  int id = CefStartRendererForTests();
  ASSERT_GE(id, 0);
  EXPECT_TRUE(app->onIoThread);
  // The third entry is not set by the application above; it shows that the list was also open to
  // the renderer's side.
  EXPECT_EQ(CefRendererStartupListForTests(id),
            (std::vector<std::string>{"key=value=with=equals", "path=/tmp/\xc3\xa9t\xc3\xa9",
                                      "added-by-renderer"}));

  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("echo");
  m->GetArgumentList()->SetString(0, "text");
  m->GetArgumentList()->SetInt(1, -7);
  m->GetArgumentList()->SetBool(2, true);
  m->GetArgumentList()->SetDouble(3, 2.5);
  ASSERT_TRUE(CefSendToRendererForTests(id, m));
  // An echo without arguments covers the empty list, and its reply must have size 0.
  ASSERT_TRUE(CefSendToRendererForTests(id, CefProcessMessage::Create("echo")));
  auto replies = CefMessagesFromRendererForTests(id, 2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]->GetName(), CefString("echo_ret"));
  CefRefPtr<CefListValue> args = replies[0]->GetArgumentList();
  EXPECT_EQ(args->GetString(0), CefString("text"));
  EXPECT_EQ(args->GetInt(1), -7);
  EXPECT_TRUE(args->GetBool(2));
  EXPECT_EQ(args->GetDouble(3), 2.5);
  EXPECT_EQ(replies[1]->GetArgumentList()->GetSize(), 0u);

  // While the renderer still runs there is no exit code, which is answered as -1; after shutdown
  // the same call gives 0.
  EXPECT_EQ(CefRendererExitCodeForTests(id), -1);
  CefShutdown();
  EXPECT_EQ(CefRendererExitCodeForTests(id), 0);
}

TEST(RendererProcess, ExecuteProcessAnswersMinusOneInTheBrowserProcess) {
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(), nullptr, nullptr), -1);
}

TEST(RendererProcess, RendererWithoutAChannelExitsWithAnError) {
  std::string command = std::string(CEF_TEST_RENDERER) + " --type=renderer";
  // The result is a wait status, not the exit code, so it has to be taken apart with the macros.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // A process type other than renderer ends at once with success, even without a channel.
  command = std::string(CEF_TEST_RENDERER) + " --type=gpu-process";
  status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

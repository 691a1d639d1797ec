#include <cef/cef_app.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

class ContextApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnBeforeCommandLineProcessing(const CefString& type,
                                     CefRefPtr<CefCommandLine> line) override {
    browserType = type.empty();
    line->AppendSwitch("--disable-gpu");
  }
  void OnContextInitialized() override { initializedOnUi = CefCurrentlyOn(TID_UI); }
  bool browserType = false;
  bool initializedOnUi = false;
};

TEST(Tasks, NamedThreadsRunTasksInPostingOrderOnTheirOwnThreads) {
  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  CefRefPtr<ContextApp> app = new ContextApp();
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, app.get(), nullptr));
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings, app.get(), nullptr));
  EXPECT_TRUE(app->browserType);
  EXPECT_FALSE(CefCurrentlyOn(TID_UI)) << "the UI thread is its own thread";

  std::mutex lock;
  std::vector<int> order;
  bool allOnUi = true;
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      CefPostTask(TID_UI, CefCreateClosureTask([&, i] {
                    std::lock_guard<std::mutex> g(lock);
                    allOnUi = allOnUi && CefCurrentlyOn(TID_UI) && !CefCurrentlyOn(TID_IO);
                    order.push_back(i);
                  }));
    }
  });
  poster.join();
  std::mutex doneLock;
  std::condition_variable done;
  bool finished = false;
  CefPostDelayedTask(TID_UI, CefCreateClosureTask([&] {
                       std::lock_guard<std::mutex> g(doneLock);
                       finished = true;
                       done.notify_all();
                     }),
                     5);
  {
    std::unique_lock<std::mutex> g(doneLock);
    done.wait(g, [&] { return finished; });
  }
  CefShutdown();
  EXPECT_TRUE(app->initializedOnUi);
  EXPECT_TRUE(allOnUi);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_FALSE(CefPostTask(TID_UI, CefCreateClosureTask([] {})));
}

TEST(Tasks, HostRunsTheUiLoopWithoutTheMultiThreadedLoop) {
  CefSettings settings;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  EXPECT_TRUE(CefCurrentlyOn(TID_UI));
  std::vector<int> ran;
  CefPostTask(TID_UI, CefCreateClosureTask([&] { ran.push_back(1); }));
  CefDoMessageLoopWork();
  EXPECT_EQ(ran, std::vector<int>{1});
  std::thread other([&] {
    CefPostTask(TID_UI, CefCreateClosureTask([&] { ran.push_back(2); }));
    CefPostTask(TID_UI, CefCreateClosureTask([] { CefQuitMessageLoop(); }));
  });
  CefRunMessageLoop();
  other.join();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  CefShutdown();
}

}  // namespace

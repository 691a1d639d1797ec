/*
 * Exercises the framework's start, task posting and shutdown, once with a UI thread of its own and
 * once with the calling thread as the UI thread. Tasks record what they saw in local variables,
 * which are read after the tasks are known to have run. A third scenario shuts the framework down
 * from its own UI thread and starts it again, in a child process that reports by exit code.
 */
#include <cef/cef_app.h>

#include <gtest/gtest.h>
#include <kel_test/ThreadCount.h>
#include <kel_test/WaitUntil.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class ContextApp : public CefApp, public CefBrowserProcessHandler {
 public:
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnBeforeCommandLineProcessing(const CefString& type,
                                     CefRefPtr<CefCommandLine> line) override {
    // An empty type stands for the browser process.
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
  // A second start while the framework runs must be refused.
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
  // All 50 tasks are posted before the delayed one, which then serves as the end marker.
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
    // The flag covers the case where the task ran before this wait began; the notification alone
    // would be missed.
    done.wait(g, [&] { return finished; });
  }
  // After this the UI thread is done, so order and allOnUi can be read without the lock.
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
    // Posted after the task that adds 2, so the loop runs that one before it quits. Both run on
    // the test's own thread, which is why ran needs no lock.
    CefPostTask(TID_UI, CefCreateClosureTask([] { CefQuitMessageLoop(); }));
  });
  CefRunMessageLoop();
  other.join();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  CefShutdown();
}

// The framework's last user may end it from a task on the UI thread (a listener that closes
// the application). That thread cannot wait for itself: it ends after the task, every
// other thread ends with the shutdown, and the framework can start again. Run in a child
// process, so that a failure is an exit code rather than the end of the test program.
void ShutDownFromTheUiThreadThenAgain() {
  // Taken before the first start, as the count to which the process must return.
  const size_t threads = kel_test::ThreadCount();
  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  // Each step has its own exit code, from 2 to 7, which tells where the scenario broke.
  if (!CefInitialize(CefMainArgs(), settings, nullptr, nullptr)) std::_Exit(2);
  std::promise<void> ended;
  CefPostTask(TID_UI, CefCreateClosureTask([&] {
                CefShutdown();
                // Reached only if CefShutdown returns on the UI thread, so a shutdown that waited
                // for itself would hang here.
                ended.set_value();
              }));
  ended.get_future().wait();
  if (CefPostTask(TID_UI, CefCreateClosureTask([] {}))) std::_Exit(3);
  // Polled, because the UI thread ends some time after its task has released the waiting thread.
  if (!kel_test::WaitUntil([&] { return kel_test::ThreadCount() == threads; })) std::_Exit(4);
  if (!CefInitialize(CefMainArgs(), settings, nullptr, nullptr)) std::_Exit(5);
  std::promise<bool> onUi;
  CefPostTask(TID_UI, CefCreateClosureTask([&] { onUi.set_value(CefCurrentlyOn(TID_UI)); }));
  if (!onUi.get_future().get()) std::_Exit(6);
  CefShutdown();
  // No polling here: a shutdown from another thread must have ended them all by the time it
  // returns.
  std::_Exit(kel_test::ThreadCount() == threads ? 0 : 7);
}

TEST(Tasks, ShutdownFromATaskOnTheUiThreadEndsItsThreads) {
  // This style runs the test program afresh for the child instead of continuing from a fork, which
  // would be risky with threads around.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ShutDownFromTheUiThreadThenAgain(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

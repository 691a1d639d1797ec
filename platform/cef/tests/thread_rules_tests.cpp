/*
 * Follows the thread rule check through one framework run in this process: before the start, with
 * the UI and IO threads running, and after shutdown.
 */
#include <cef/cef_app.h>
#include <cef/cef_task.h>
#include <cef/cef_thread_rules.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <future>

namespace {

// The name of this function is part of the expected death message, so renaming it breaks the
// match.
void RunOnUi() {
  KEL_CHECK_THREAD(TID_UI);
}

TEST(ThreadRules, HoldOnTheNamedThreadAndWhereItDoesNotRun) {
  // No framework: no thread to confuse the named one with.
  for (CefThreadId id : {TID_UI, TID_FILE, TID_IO, TID_RENDERER})
    EXPECT_TRUE(CefThreadRuleHolds(id)) << CefThreadName(id);

  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr));
  EXPECT_FALSE(CefThreadRuleHolds(TID_UI));
  EXPECT_FALSE(CefThreadRuleHolds(TID_IO));
  EXPECT_TRUE(CefThreadRuleHolds(TID_RENDERER)) << "a browser process has no renderer thread";
  std::promise<std::pair<bool, bool>> onUi;
  // The closure captures the promise by reference, which holds because the test waits on the
  // future before the promise leaves scope.
  ASSERT_TRUE(CefPostTask(TID_UI, CefCreateClosureTask([&] {
    RunOnUi();
    onUi.set_value({CefThreadRuleHolds(TID_UI), CefThreadRuleHolds(TID_IO)});
  })));
  EXPECT_EQ(onUi.get_future().get(), std::make_pair(true, false));

  // The test environment stops the process at a broken rule, naming the thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("KEL_SOFT_CHECKS_ABORT", "1", 1);
  EXPECT_DEATH(RunOnUi(), "Thread check failed: RunOnUi runs on the UI thread \\(.*thread_rules_tests.cpp:");
  CefShutdown();
  // With its thread gone, the UI rule holds again on the test's own thread.
  EXPECT_TRUE(CefThreadRuleHolds(TID_UI));
}

}  // namespace

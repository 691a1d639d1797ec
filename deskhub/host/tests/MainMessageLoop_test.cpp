/*
 * Exercises the queue of the main message loop: tasks posted before a run wait for it, tasks
 * posted from other threads run on the loop thread, and QuitLoop ends one run without preventing
 * another. The tests record numbers from inside the tasks and compare the sequence once RunLoop
 * has returned.
 */
#include "host/MainMessageLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(MainMessageLoop, TasksFromAnyThreadRunOnTheLoopThreadInPostingOrder) {
  client::MainMessageLoopMultithreadedWin loop;
  EXPECT_EQ(client::MainMessageLoop::Get(), &loop);
  std::vector<int> order;
  bool onLoopThread = true;
  auto record = [&](int i) {
    return [&, i] {
      onLoopThread = onLoopThread && loop.IsLoopThread();
      order.push_back(i);
    };
  };
  loop.PostCallback(record(0));  // before the loop runs
  std::thread early([&] { loop.PostCallback(record(1)); });
  // Joining before the next post fixes task 1 ahead of task 2.
  early.join();
  std::thread poster;
  loop.PostCallback([&] {
    order.push_back(2);
    poster = std::thread([&] {
      EXPECT_FALSE(loop.IsLoopThread());
      for (int i = 3; i < 40; ++i) loop.PostCallback(record(i));
      // Quitting comes last in this thread, so tasks 3 to 39 are queued ahead of it and must all
      // run before RunLoop returns.
      loop.QuitLoop();
    });
  });
  EXPECT_EQ(loop.RunLoop(), 0);
  poster.join();
  EXPECT_TRUE(onLoopThread);
  ASSERT_EQ(order.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(order[i], i);
}

TEST(MainMessageLoop, ASecondRunMakesANewWindowAndRunsLaterTasks) {
  client::MainMessageLoopMultithreadedWin loop;
  std::vector<int> ran;
  loop.PostCallback([&] {
    ran.push_back(1);
    loop.QuitLoop();
    loop.PostCallback([&] { ran.push_back(2); });  // after the quit task
  });
  EXPECT_EQ(loop.RunLoop(), 0);
  loop.PostCallback([&] {
    ran.push_back(3);
    loop.QuitLoop();
  });
  EXPECT_EQ(loop.RunLoop(), 0);
  // Task 2 may run at the end of the first run or the start of the second; either way it precedes
  // 3.
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// Work that must not wait for a loop nobody may run is taken only while RunLoop runs.
TEST(MainMessageLoop, PostingWhileRunningRefusesBeforeAndAfterTheRun) {
  client::MainMessageLoopMultithreadedWin loop;
  std::vector<int> ran;
  EXPECT_FALSE(loop.PostWhileRunning(CefCreateClosureTask([&] { ran.push_back(0); })));
  bool taken = false;
  loop.PostCallback([&] {
    // The join holds the loop thread inside this task, so the post happens during the run and
    // taken is set before RunLoop returns.
    std::thread([&] {
      taken = loop.PostWhileRunning(CefCreateClosureTask([&] {
        ran.push_back(1);
        loop.QuitLoop();
      }));
    }).join();
  });
  EXPECT_EQ(loop.RunLoop(), 0);
  EXPECT_TRUE(taken);
  EXPECT_FALSE(loop.PostWhileRunning(CefCreateClosureTask([&] { ran.push_back(2); })));
  EXPECT_EQ(ran, (std::vector<int>{1}));
}

}  // namespace

// The external loop against Qt's event loop and timers: commands from any thread run on the
// GUI thread in order, the single-shot timer fires once per SetTimer, and the loop quits.
#include <panebridge/QExternalMessageLoop.h>

#include <deskhub/ApplicationManager.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Records what the loop hands to the manager's hooks, and where.
struct LoopManager : CKelApplicationManager {
  void ExternalMessageLoop_OnExecute(void* data) override {
    commands.push_back(static_cast<int>(reinterpret_cast<intptr_t>(data)));
    onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
    if (exitOn && commands.back() == exitOn) loop->Exit();
  }
  void ExternalMessageLoop_OnTimeout() override {
    ++timeouts;
    firedAfterMs = clock.elapsed();
  }
  std::vector<int> commands;
  bool onGuiThread = true;
  int exitOn = 0;
  IExternalMessageLoop* loop = nullptr;
  int timeouts = 0;
  qint64 firedAfterMs = -1;
  QElapsedTimer clock;
};

void* Command(int n) {
  return reinterpret_cast<void*>(static_cast<intptr_t>(n));
}

// Turns the event loop until the condition holds or 15 s have passed; answers the condition.
bool TurnUntil(const std::function<bool()>& condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > 15000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Turns the event loop until a precise timer of `ms` has fired and a call it then posts
// has run. Timers fire in the order they are due and one thread's posted calls run in the
// order they were posted, so by then every timer due earlier has fired and whatever it
// posted has run: what has not happened by then is not going to happen late.
bool TurnPast(int ms) {
  auto passed = std::make_shared<bool>(false);
  QTimer::singleShot(ms, Qt::PreciseTimer, qApp, [passed] {
    QMetaObject::invokeMethod(qApp, [passed] { *passed = true; }, Qt::QueuedConnection);
  });
  return TurnUntil([passed] { return *passed; });
}

TEST(QExternalMessageLoop, CommandsFromAWorkerRunLaterOnTheGuiThreadInOrderAndExitEndsRun) {
  LoopManager manager;
  QExternalMessageLoop loop(&manager);
  manager.loop = &loop;
  manager.exitOn = 100;
  std::atomic<bool> returnedBeforeHook{false};
  std::thread worker([&] {
    for (int i = 1; i <= 100; ++i) loop.Execute(Command(i));
    returnedBeforeHook = manager.commands.empty();
  });
  worker.join();
  EXPECT_TRUE(returnedBeforeHook);
  loop.Run();  // the hundredth command asks the loop to end
  ASSERT_EQ(manager.commands.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(manager.commands[i], i + 1);
  EXPECT_TRUE(manager.onGuiThread);
}

TEST(QExternalMessageLoop, CommandsStillQueuedWhenTheLoopGoesAreDropped) {
  LoopManager manager;
  {
    QExternalMessageLoop loop(&manager);
    loop.Execute(Command(1));
  }
  ASSERT_TRUE(TurnPast(0));
  EXPECT_TRUE(manager.commands.empty());
}

TEST(QExternalMessageLoop, ARestartedTimerFiresOnceAfterTheNewInterval) {
  LoopManager manager;
  QExternalMessageLoop loop(&manager);
  manager.clock.start();
  loop.SetTimer(500);
  loop.SetTimer(50);
  ASSERT_TRUE(TurnPast(600));  // past the first interval, however coarse its timer
  EXPECT_EQ(manager.timeouts, 1);
  EXPECT_GE(manager.firedAfterMs, 45);
  EXPECT_LT(manager.firedAfterMs, 450) << "the first interval was replaced";
}

TEST(QExternalMessageLoop, KilledTimerNeverReachesTheHookAndTwoLoopsKeepTheirOwnTimers) {
  LoopManager killed, kept;
  QExternalMessageLoop first(&killed);
  QExternalMessageLoop second(&kept);
  first.SetTimer(30);
  second.SetTimer(30);
  first.KillTimer();
  ASSERT_TRUE(TurnPast(60));  // past both intervals, however coarse their timers
  EXPECT_EQ(killed.timeouts, 0);
  EXPECT_EQ(kept.timeouts, 1);
}

// The core may drop its loop from inside a hook: the command hook deletes the loop with
// more commands queued, the timer hook deletes it too; nothing further may reach the hooks.
TEST(QExternalMessageLoop, AHookDeletingItsOwnLoopEndsItCleanly) {
  struct DeletingManager : CKelApplicationManager {
    void ExternalMessageLoop_OnExecute(void* data) override {
      commands.push_back(static_cast<int>(reinterpret_cast<intptr_t>(data)));
      loop.reset();
    }
    void ExternalMessageLoop_OnTimeout() override {
      ++timeouts;
      loop.reset();
    }
    std::unique_ptr<QExternalMessageLoop> loop;
    std::vector<int> commands;
    int timeouts = 0;
  };
  DeletingManager byCommand;
  byCommand.loop = std::make_unique<QExternalMessageLoop>(&byCommand);
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i) byCommand.loop->Execute(Command(i));
  });
  worker.join();
  ASSERT_TRUE(TurnUntil([&] { return !byCommand.loop; }));
  ASSERT_TRUE(TurnPast(0));
  EXPECT_EQ(byCommand.commands, std::vector<int>{1});

  DeletingManager byTimer;
  byTimer.loop = std::make_unique<QExternalMessageLoop>(&byTimer);
  byTimer.loop->SetTimer(0);
  byTimer.loop->Execute(Command(7));
  ASSERT_TRUE(TurnUntil([&] { return !byTimer.loop; }));
  ASSERT_TRUE(TurnPast(20));
  EXPECT_EQ(byTimer.commands.size() + byTimer.timeouts, 1u);
}

}  // namespace

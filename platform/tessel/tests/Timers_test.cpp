/*
 * Checks that a timer ticks on its own thread, waits a full interval before the first tick, and
 * can be stopped from outside or from within its own tick. RecordingTimer notes what happens in
 * atomics, which the test thread polls with WaitUntil.
 */
#include <tessel/Timers.h>

#include <kel_test/WaitUntil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>


namespace {

using kel_test::WaitUntil;

class RecordingTimer : public NSTimers::CTimer {
 public:
  explicit RecordingTimer(std::atomic<bool>* destroyed = nullptr, bool stopSelf = false)
      : destroyed_(destroyed), stopSelf_(stopSelf) {}
  // Stop must come first: the timer thread calls OnTimer, which uses these members. The flag is
  // set after it, so a true flag means that ticking is over.
  ~RecordingTimer() override {
    Stop();
    if (destroyed_) *destroyed_ = true;
  }
  std::atomic<int> ticks{0};
  std::atomic<bool> offThread{true};
  std::atomic<uint64_t> firstTick{0};
  // The constructing thread, which in these tests is also the one calling Start.
  std::thread::id owner = std::this_thread::get_id();

 protected:
  void OnTimer() override {
    // Stored before ticks is raised, so whoever sees a tick also finds its time.
    if (ticks == 0) firstTick = NSTimers::GetTickCount();
    if (std::this_thread::get_id() == owner) offThread = false;
    ++ticks;
    if (stopSelf_) {
      StopNoJoin();
      DestroyOnFinish();
    }
  }

 private:
  std::atomic<bool>* destroyed_;
  bool stopSelf_;
};

TEST(Timers, FiresRepeatedlyOnItsOwnThreadAndStopJoins) {
  RecordingTimer timer;
  timer.SetInterval(5);
  timer.Start(0);
  ASSERT_TRUE(WaitUntil([&] { return timer.ticks >= 3; }));
  timer.Stop();
  EXPECT_TRUE(timer.offThread);
  const int afterStop = timer.ticks;
  NSThreads::Sleep(30);
  EXPECT_EQ(timer.ticks, afterStop);  // no tick after Stop has returned
}

TEST(Timers, FirstTickComesNoSoonerThanOneInterval) {
  RecordingTimer timer;
  timer.SetInterval(100);
  const uint64_t started = NSTimers::GetTickCount();
  timer.Start(0);
  ASSERT_TRUE(WaitUntil([&] { return timer.ticks >= 2; }));
  timer.Stop();
  // Allows one millisecond of slack: 99 for one interval of 100, 199 for two.
  EXPECT_GE(timer.firstTick - started, 99u);  // lower bounds only: a loaded machine is late
  EXPECT_GE(NSTimers::GetTickCount() - started, 199u);
}

TEST(Timers, StopWakesATimerWaitingALongInterval) {
  RecordingTimer timer;
  timer.SetInterval(3600 * 1000);
  timer.Start(0);
  timer.Stop();  // would hang the test if the wait were not interrupted
  // Being woken by Stop must not count as a tick.
  EXPECT_EQ(timer.ticks, 0);
}

TEST(Timers, TimerThatStopsAndDestroysItselfFromOnTimerDoesNotDeadlock) {
  std::atomic<bool> destroyed{false};
  // The object deletes itself, so after Start the test looks only at the flag outside it.
  auto* timer = new RecordingTimer(&destroyed, true);
  timer->SetInterval(1);
  timer->Start(0);
  EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); }));
}

TEST(Timers, TickCountIsMonotonicMilliseconds) {
  const uint64_t before = NSTimers::GetTickCount();
  NSThreads::Sleep(20);
  const uint64_t after = NSTimers::GetTickCount();
  EXPECT_GE(after - before, 19u);
}

}  // namespace

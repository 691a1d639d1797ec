#include <tessel/Threads.h>

#include <kel_test/WaitUntil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>


namespace {

using kel_test::WaitUntil;

// Counts loop rounds until asked to end; optionally ends itself after `selfStopAt` rounds.
class CountingThread : public NSThreads::CBaseThread {
 public:
  explicit CountingThread(std::atomic<bool>* destroyed = nullptr, int selfStopAt = -1)
      : destroyed_(destroyed), selfStopAt_(selfStopAt) {}
  ~CountingThread() override {
    Stop();
    if (destroyed_) *destroyed_ = true;
  }
  std::atomic<int> rounds{0};
  std::atomic<bool> procEnded{false};
  std::atomic<std::thread::id> workerId{};

 protected:
  int ThreadProc() override {
    workerId = std::this_thread::get_id();
    while (IsRunned()) {
      CheckSuspend();
      if (++rounds == selfStopAt_) {
        StopNoJoin();
        Join();  // on itself: must return at once
      }
      NSThreads::Sleep(1);
    }
    procEnded = true;
    return 0;
  }

 private:
  std::atomic<bool>* destroyed_;
  int selfStopAt_;
};

// Work that runs out of memory and lets std::bad_alloc out.
class ExhaustedThread : public NSThreads::CBaseThread {
 public:
  ~ExhaustedThread() override { Stop(); }

 protected:
  int ThreadProc() override { throw std::bad_alloc(); }
};

// Its thread ends as if the work had returned, instead of ending the process; the object can
// start again.
TEST(Threads, WorkThatRunsOutOfMemoryEndsItsThreadOnly) {
  ExhaustedThread thread;
  for (int round = 0; round < 2; ++round) {
    thread.Start(0);
    ASSERT_TRUE(WaitUntil([&] { return !thread.IsRunned(); }));
    thread.Join();
  }
}

TEST(Threads, RunsOnItsOwnThreadAndStopWaitsForTheEnd) {
  CountingThread thread;
  EXPECT_FALSE(thread.IsRunned());
  thread.Start(0);
  EXPECT_TRUE(thread.IsRunned());
  thread.Start(0);  // already running: nothing happens
  ASSERT_TRUE(WaitUntil([&] { return thread.rounds > 0; }));
  EXPECT_NE(thread.workerId.load(), std::this_thread::get_id());
  thread.Stop();
  EXPECT_TRUE(thread.procEnded);
  EXPECT_FALSE(thread.IsRunned());

  thread.procEnded = false;  // can run again after a stop
  thread.Start(0);
  ASSERT_TRUE(WaitUntil([&] { return thread.rounds > 1; }));
  thread.Stop();
  EXPECT_TRUE(thread.procEnded);
}

TEST(Threads, StopNoJoinFromTheThreadItselfEndsWithoutDeadlock) {
  CountingThread thread(nullptr, 3);
  thread.Start(0);
  ASSERT_TRUE(WaitUntil([&] { return thread.procEnded.load(); }));
  EXPECT_FALSE(thread.IsRunned());
  thread.Join();
}

TEST(Threads, SuspendedThreadPausesUntilResumed) {
  CountingThread thread;
  thread.Start(0);
  ASSERT_TRUE(WaitUntil([&] { return thread.rounds > 0; }));
  thread.Suspend();
  EXPECT_TRUE(thread.IsSuspended());
  NSThreads::Sleep(50);
  const int paused = thread.rounds;
  NSThreads::Sleep(100);
  EXPECT_LE(thread.rounds - paused, 1);  // at most the round that was under way
  thread.Resume();
  EXPECT_TRUE(WaitUntil([&] { return thread.rounds > paused + 1; }));
  thread.Suspend();
  thread.Stop();  // a suspended thread still stops
  EXPECT_TRUE(thread.procEnded);
}

TEST(Threads, DestroyOnFinishDeletesTheObjectWhenTheThreadEnds) {
  std::atomic<bool> destroyed{false};
  auto* running = new CountingThread(&destroyed);
  running->Start(0);
  ASSERT_TRUE(WaitUntil([&] { return running->rounds > 0; }));
  running->DestroyOnFinish();
  running->StopNoJoin();
  EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); }));

  std::atomic<bool> idleDestroyed{false};
  (new CountingThread(&idleDestroyed))->DestroyOnFinish();  // never started: deleted at once
  EXPECT_TRUE(idleDestroyed);
}

TEST(Threads, SelfStoppingThreadCanHandItselfOverFromInside) {
  std::atomic<bool> destroyed{false};
  class SelfDeleting : public CountingThread {
   public:
    using CountingThread::CountingThread;

   protected:
    int ThreadProc() override {
      StopNoJoin();
      DestroyOnFinish();
      return 0;
    }
  };
  (new SelfDeleting(&destroyed))->Start(0);
  EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); }));
}

}  // namespace

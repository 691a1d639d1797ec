// Timers: a thread that calls OnTimer once per interval on its own thread while it runs, and
// a monotonic millisecond clock.
#pragma once

#include <tessel/Threads.h>

#include <atomic>
#include <cstdint>

namespace NSTimers {

// Milliseconds of a monotonic clock (unaffected by changes of the wall clock).
uint64_t GetTickCount();

// Start runs the timer; each tick waits one interval and then calls OnTimer, so the first call
// comes one interval after Start. A tick that takes longer than the interval delays the next
// one instead of piling calls up. Stop ends the timer and waits for a running OnTimer; an
// OnTimer that wants to end its own timer calls StopNoJoin (and may DestroyOnFinish). A
// subclass calls Stop() in its own destructor, so no tick runs while it is being destroyed.
class CTimer : public NSThreads::CBaseThread {
 public:
  CTimer();
  ~CTimer() override;

  // Interval in milliseconds (at least 1; default 1000); takes effect from the next wait.
  void SetInterval(unsigned int milliseconds);
  unsigned int GetInterval() const;

 protected:
  int ThreadProc() override;
  // The tick, on the timer's own thread. Not pure: a subclass that forgets to Stop() in its
  // destructor then meets an empty tick instead of a pure virtual call.
  virtual void OnTimer() {}

 private:
  std::atomic<unsigned int> m_interval{1000};
};

}  // namespace NSTimers

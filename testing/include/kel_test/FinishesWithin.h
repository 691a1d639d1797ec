// A bound on work that might run without end (a hostile document): the work runs on the
// calling thread while a watchdog waits; past the given seconds the watchdog reports the
// failure and ends the program at once, since the work cannot be stopped from outside.
// So a regression shows as a failed test program, never as a hung one. The bound is
// generous: it tells "ends" from "never ends", it measures nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace kel_test {

inline void FinishesWithin(int seconds, const std::function<void()>& work, const char* what) {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> guard(lock);
    if (ended.wait_for(guard, std::chrono::seconds(seconds), [&] { return done; })) return;
    std::fprintf(stderr, "FAILED: %s did not end within %d s\n", what, seconds);
    std::fflush(nullptr);
    std::_Exit(1);
  });
  work();
  {
    std::lock_guard<std::mutex> guard(lock);
    done = true;
  }
  ended.notify_all();
  watchdog.join();
}

}  // namespace kel_test

// The threads of this process now (Linux), for tests that check no thread outlives the
// work that started it. A thread that has returned is gone from the count even before
// anyone joins it.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace kel_test {

inline size_t ThreadCount() {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer adds a helper thread of its own when the program starts its first
  // thread, for good: one started before the first count keeps it out of the differences.
  static const bool helperStarted = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)helperStarted;
#endif
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

// The calling thread's id in /proc/self/task.
inline long ThreadId() {
  return static_cast<long>(::syscall(SYS_gettid));
}

// Whether thread tid of this process sleeps (state S: waiting on a lock, a condition or a
// join), as a latch for "the other thread has got as far as its wait".
inline bool ThreadAsleep(long tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

}  // namespace kel_test

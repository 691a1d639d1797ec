// A latch for closing-while-working tests: whoever passes is held inside the gate until
// the test opens it, and the test can see that someone got there. Test programs only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace kel_test {

class Gate {
 public:
  enum State { kClosed, kOpen };
  explicit Gate(State state = kClosed) : m_open(state == kOpen) {}
  void Close() { Set(false); }
  void Open() { Set(true); }
  // Waits while the gate is closed.
  void Pass() {
    entered = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_open; });
  }
  std::atomic<bool> entered{false};

 private:
  void Set(bool open) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = open;
    m_wake.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_open;
};

}  // namespace kel_test

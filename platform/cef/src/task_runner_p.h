// Not part of the interface: a task queue served by one thread.
#pragma once

#include <cef/cef_task.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace cefimpl {

class TaskRunner {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner();

  // Serves the queue on a new thread of its own.
  void StartThread();
  // Serves the queue on the calling thread until Quit; answers the quit code.
  int RunOnThisThread();
  // Runs the tasks that are due now, on the calling thread (which becomes the
  // runner's thread), and returns.
  void RunPending();
  // Ends RunOnThisThread (or the own thread) after the task that runs now.
  void Quit(int code = 0);
  // Quits and joins an own thread; drops tasks not yet run.
  void Stop();

  bool Post(CefRefPtr<CefTask> task, int64_t delayMs = 0);
  bool IsCurrent() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    Clock::time_point due;
    uint64_t sequence;
    CefRefPtr<CefTask> task;
  };
  CefRefPtr<CefTask> TakeDue(std::unique_lock<std::mutex>& lock, bool wait);

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Entry> tasks_;  // ordered by due time, then by posting
  uint64_t sequence_ = 0;
  bool quit_ = false;
  int quitCode_ = 0;
  std::thread::id current_;
  std::thread thread_;
};

}  // namespace cefimpl

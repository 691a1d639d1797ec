// Not part of the interface: a task queue served by one thread.
//
// Owner: held by shared_ptr; a runner's own thread holds a reference while it runs, so
// the runner outlives its loop even when Stop comes from a task of its own.
// Thread: any; Stop from the runner's own thread cannot wait for itself: it quits, and
// the thread ends after the task that runs now.
#pragma once

#include <cef/cef_task.h>

#include <chrono>
#include <condition_variable>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace cefimpl {

class TaskRunner : public std::enable_shared_from_this<TaskRunner> {
 public:
  TaskRunner() = default;
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner();

  // Serves the queue on a new thread of its own. The runner must be held by shared_ptr.
  // False when no thread can be made: nothing then serves the queue.
  bool StartThread();
  // Serves the queue on the calling thread until Quit; answers the quit code.
  int RunOnThisThread();
  // Runs the tasks that are due now, on the calling thread (which becomes the
  // runner's thread), and returns.
  void RunPending();
  // Ends RunOnThisThread (or the own thread) after the task that runs now.
  void Quit(int code = 0);
  // Quits and joins an own thread (only quits, on that thread itself); drops tasks not
  // yet run.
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
  void DropTasks();

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Entry> tasks_;  // ordered by due time, then by posting
  uint64_t sequence_ = 0;
  bool quit_ = false;
  int quitCode_ = 0;
  std::thread::id current_;
  // Lock order: stopLock_, then lock_. The runner's own thread never takes stopLock_.
  std::mutex stopLock_;
  std::thread thread_;  // stopLock_
  std::atomic<bool> ownThread_{false};
};

}  // namespace cefimpl

#include "task_runner_p.h"

#include <algorithm>
#include <system_error>

namespace cefimpl {

TaskRunner::~TaskRunner() {
  Stop();
  // Only the runner's own thread can let the last reference go while it runs (its loop
  // holds one), after its loop has ended: nobody is left to join it.
  std::lock_guard<std::mutex> stopping(stopLock_);
  if (thread_.joinable()) thread_.detach();
}

bool TaskRunner::StartThread() {
  std::lock_guard<std::mutex> stopping(stopLock_);
  try {
    thread_ = std::thread([self = shared_from_this()] { self->RunOnThisThread(); });
  } catch (const std::system_error&) {
    return false;
  }
  ownThread_ = true;
  return true;
}

int TaskRunner::RunOnThisThread() {
  std::unique_lock<std::mutex> lock(lock_);
  current_ = std::this_thread::get_id();
  while (true) {
    CefRefPtr<CefTask> task = TakeDue(lock, true);
    if (!task) break;
    lock.unlock();
    task->Execute();
    task = nullptr;  // released outside the lock
    lock.lock();
  }
  quit_ = false;
  return quitCode_;
}

void TaskRunner::RunPending() {
  std::unique_lock<std::mutex> lock(lock_);
  current_ = std::this_thread::get_id();
  while (CefRefPtr<CefTask> task = TakeDue(lock, false)) {
    lock.unlock();
    task->Execute();
    task = nullptr;
    lock.lock();
  }
}

CefRefPtr<CefTask> TaskRunner::TakeDue(std::unique_lock<std::mutex>& lock, bool wait) {
  while (true) {
    if (wait && quit_) return nullptr;
    if (!tasks_.empty() && tasks_.front().due <= Clock::now()) {
      CefRefPtr<CefTask> task = tasks_.front().task;
      tasks_.pop_front();
      return task;
    }
    if (!wait) return nullptr;
    if (tasks_.empty()) {
      wake_.wait(lock);
    } else {
      wake_.wait_until(lock, tasks_.front().due);
    }
  }
}

void TaskRunner::Quit(int code) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    quit_ = true;
    quitCode_ = code;
  }
  wake_.notify_all();
}

void TaskRunner::Stop() {
  if (ownThread_ && IsCurrent()) {
    // A thread cannot join itself: its loop ends after the task that runs now.
    Quit();
    return DropTasks();
  }
  {
    std::lock_guard<std::mutex> stopping(stopLock_);
    if (thread_.joinable()) {
      Quit();
      thread_.join();
    }
  }
  DropTasks();
  std::lock_guard<std::mutex> guard(lock_);
  quit_ = false;
  current_ = std::thread::id();
}

// The tasks are released after the lock is let go.
void TaskRunner::DropTasks() {
  std::deque<Entry> dropped;
  std::lock_guard<std::mutex> guard(lock_);
  dropped.swap(tasks_);
}

bool TaskRunner::Post(CefRefPtr<CefTask> task, int64_t delayMs) {
  if (!task) return false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Entry e{Clock::now() + std::chrono::milliseconds(std::max<int64_t>(delayMs, 0)), sequence_++,
            task};
    auto pos =
        std::upper_bound(tasks_.begin(), tasks_.end(), e, [](const Entry& a, const Entry& b) {
          return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
        });
    tasks_.insert(pos, std::move(e));
  }
  wake_.notify_all();
  return true;
}

bool TaskRunner::IsCurrent() const {
  std::lock_guard<std::mutex> guard(lock_);
  return current_ == std::this_thread::get_id();
}

}  // namespace cefimpl

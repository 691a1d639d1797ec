// The host-thread message loop of the browser process: it runs on the host's main
// thread and lets any thread post work there through a message-only window.
// One at a time per process.
// Lock: lock_ is a leaf; under it only this loop's own window is made, posted to and
// destroyed; no task runs and no other component is called while it is held.
#pragma once

#include <cef/cef_task.h>

#include <win/winuser.h>

#include <tessel/CriticalSection.h>

#include <deque>
#include <functional>
#include <thread>

namespace client {

class MainMessageLoop {
 public:
  // The registered loop, or null (no loop exists with an external event loop).
  static MainMessageLoop* Get();

  // Runs until QuitLoop; answers the exit code. Loop thread only.
  virtual int RunLoop() = 0;
  // Any thread.
  virtual void QuitLoop() = 0;
  virtual void PostToLoop(CefRefPtr<CefTask> task) = 0;
  // Any thread. Posts the task only while RunLoop runs; false (the task not taken)
  // otherwise, for work that must not wait for a loop a host may never run.
  virtual bool PostWhileRunning(CefRefPtr<CefTask> task) = 0;
  virtual bool IsLoopThread() = 0;
  virtual void SetModelessDialog(HWND dialog) = 0;

  // Wraps the callable into a task and posts it.
  void PostCallback(std::function<void()> callback);

  virtual ~MainMessageLoop();

 protected:
  MainMessageLoop();
};

// The loop used while the browser framework runs its own UI thread. Tasks posted
// before RunLoop (or after it ended) wait in a queue and run, in posting order,
// once RunLoop has made its window.
class MainMessageLoopMultithreadedWin : public MainMessageLoop {
 public:
  // The calling thread becomes the loop thread.
  MainMessageLoopMultithreadedWin();
  ~MainMessageLoopMultithreadedWin() override;

  int RunLoop() override;
  void QuitLoop() override;
  void PostToLoop(CefRefPtr<CefTask> task) override;
  bool PostWhileRunning(CefRefPtr<CefTask> task) override;
  bool IsLoopThread() override;
  void SetModelessDialog(HWND dialog) override;

 private:
  static LRESULT MessageWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Lock held.
  void PostTaskMessage(CefRefPtr<CefTask> task);
  HWND CreateMessageWindow(HINSTANCE instance);

  std::thread::id thread_;
  UINT task_message_id_;
  HWND dialog_hwnd_ = nullptr;
  NSCriticalSection::CRITICAL_SECTION lock_;
  HWND message_hwnd_ = nullptr;
  std::deque<CefRefPtr<CefTask>> pending_tasks_;
};

}  // namespace client

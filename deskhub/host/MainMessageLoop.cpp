/*
 * Carries tasks from other threads to the loop thread as window messages. PostToLoop sends a task
 * to the message window, or queues it while there is no window; RunLoop makes the window, drains
 * the queue into it and pumps messages until quit; MessageWndProc runs the task. lock_ guards
 * message_hwnd_ and pending_tasks_ together, so a post finds either the window or the queue.
 */
#include "MainMessageLoop.h"

#include "WindowUtil.h"

#include <deskhub/KelRef.h>
#include <win/processenv.h>

namespace client {
namespace {

MainMessageLoop* g_mainMessageLoop = nullptr;

const wchar_t kWindowClass[] = L"Client_MessageWindow";
const WORD kAcceleratorTable = 109;

// A task message's own reference.
using TaskRef = NSEditorApi::CKelRef<CefTask>;

}  // namespace

MainMessageLoop* MainMessageLoop::Get() {
  return g_mainMessageLoop;
}

MainMessageLoop::MainMessageLoop() {
  g_mainMessageLoop = this;
}

MainMessageLoop::~MainMessageLoop() {
  g_mainMessageLoop = nullptr;
}

void MainMessageLoop::PostCallback(std::function<void()> callback) {
  PostToLoop(CefCreateClosureTask(std::move(callback)));
}

// RegisterWindowMessageW gives a number reserved for this string, so MessageWndProc can tell task
// messages from others by it.
MainMessageLoopMultithreadedWin::MainMessageLoopMultithreadedWin()
    : thread_(std::this_thread::get_id()),
      task_message_id_(RegisterWindowMessageW(L"Client_CustomTask")) {
  lock_.InitializeCriticalSection();
}

MainMessageLoopMultithreadedWin::~MainMessageLoopMultithreadedWin() {
  pending_tasks_.clear();
  lock_.DeleteCriticalSection();
}

HWND MainMessageLoopMultithreadedWin::CreateMessageWindow(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MessageWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);  // a second loop finds the class registered already
  return CreateWindowExW(0, kWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                         nullptr);
}

int MainMessageLoopMultithreadedWin::RunLoop() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  {
    // Held from making the window until the queue is empty: a post from another thread waits, and
    // so cannot overtake older tasks.
    CTemporaryCS guard(&lock_);
    message_hwnd_ = CreateMessageWindow(instance);
    if (!message_hwnd_) KelCheckFailed("message_hwnd_", __FILE__, __LINE__);
    SetWindowUserData(message_hwnd_, this);
    while (!pending_tasks_.empty()) {
      PostTaskMessage(pending_tasks_.front());
      pending_tasks_.pop_front();
    }
  }
  HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(kAcceleratorTable));
  MSG msg;
  // GetMessageW answers 0 for WM_QUIT and -1 on an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (dialog_hwnd_ && IsDialogMessageW(dialog_hwnd_, &msg)) continue;
    if (!TranslateAcceleratorW(msg.hwnd, accelerators, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  {
    CTemporaryCS guard(&lock_);
    HWND window = message_hwnd_;
    DestroyWindow(window);
    message_hwnd_ = nullptr;
    // Tasks posted after the quit but before the window went are kept for the next
    // RunLoop instead of being lost with the window.
    MSG left;
    while (PeekMessageW(&left, window, 0, 0, PM_REMOVE)) {
      if (left.message != task_message_id_) continue;
      // The queue takes a reference of its own; the message's goes with carried.
      TaskRef carried = TaskRef::Adopt(reinterpret_cast<CefTask*>(left.wParam));
      pending_tasks_.push_back(carried.get());
    }
  }
  return static_cast<int>(msg.wParam);
}

// PostQuitMessage acts on the calling thread's queue, so it is itself run as a task on the loop
// thread. Called before RunLoop, it waits in the queue and ends that run once the tasks ahead of
// it are done.
void MainMessageLoopMultithreadedWin::QuitLoop() {
  PostCallback([] { PostQuitMessage(0); });
}

void MainMessageLoopMultithreadedWin::PostToLoop(CefRefPtr<CefTask> task) {
  CTemporaryCS guard(&lock_);
  if (!message_hwnd_) {
    pending_tasks_.push_back(task);
    return;
  }
  PostTaskMessage(task);
}

bool MainMessageLoopMultithreadedWin::PostWhileRunning(CefRefPtr<CefTask> task) {
  CTemporaryCS guard(&lock_);
  if (!message_hwnd_) return false;
  PostTaskMessage(task);
  return true;
}

void MainMessageLoopMultithreadedWin::PostTaskMessage(CefRefPtr<CefTask> task) {
  // The message carries one reference, given back once the task has run.
  TaskRef carried = TaskRef::Share(task.get());
  // On success Detach leaves the reference to the message, for MessageWndProc to adopt; on failure
  // carried drops it on return.
  if (PostMessageW(message_hwnd_, task_message_id_, reinterpret_cast<WPARAM>(carried.get()), 0))
    carried.Detach();
}

bool MainMessageLoopMultithreadedWin::IsLoopThread() {
  return std::this_thread::get_id() == thread_;
}

// RunLoop reads this without the lock, so it belongs to the loop thread; null turns dialog
// handling off.
void MainMessageLoopMultithreadedWin::SetModelessDialog(HWND dialog) {
  dialog_hwnd_ = dialog;
}

LRESULT MainMessageLoopMultithreadedWin::MessageWndProc(HWND hwnd, UINT msg, WPARAM wParam,
                                                        LPARAM lParam) {
  auto* self = static_cast<MainMessageLoopMultithreadedWin*>(GetWindowUserData(hwnd));
  if (self && msg == self->task_message_id_) {
    // Takes over the message's reference and drops it after Execute. lock_ is not held here, so
    // other threads can go on posting while the task runs.
    TaskRef task = TaskRef::Adopt(reinterpret_cast<CefTask*>(wParam));
    task->Execute();
  } else if (msg == WM_DESTROY) {
    SetWindowUserData(hwnd, nullptr);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace client

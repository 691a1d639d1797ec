/*
 * Gives each thread that reads or receives messages its own queue, found by thread id in a
 * process-wide registry. A post looks up the window's owner, appends to that thread's queue under
 * the queue's lock and wakes the reader; the reader takes messages oldest first and hands them to
 * the window procedure through DispatchMessageW. Quitting is a flag beside the queue, so it is
 * reported after the posted messages. The registry's lock covers just the lookup, while shared
 * ownership keeps a queue alive for a poster when its thread ends.
 */
#include <win/winuser.h>
#include <win/window_backend.h>

#include "window_table_p.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct ThreadQueue {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<MSG> messages;
  bool quit = false;
  int quitCode = 0;
};

struct QueueRegistry {
  std::mutex lock;
  std::map<std::thread::id, std::shared_ptr<ThreadQueue>> queues;
};

QueueRegistry& Registry() {
  static QueueRegistry* registry = new QueueRegistry;  // outlives static destructors
  return *registry;
}

std::shared_ptr<ThreadQueue> QueueOf(std::thread::id thread) {
  QueueRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // The entry is made on first use, so another thread can post before the owner has ever read its
  // queue.
  auto& q = r.queues[thread];
  if (!q) q = std::make_shared<ThreadQueue>();
  return q;
}

// Drops a thread's queue when the thread ends, so ids reused later start clean.
struct QueueReleaser {
  ~QueueReleaser() {
    QueueRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.queues.erase(std::this_thread::get_id());
  }
};

std::shared_ptr<ThreadQueue> OwnQueue() {
  // Naming the releaser here is what constructs it for this thread, and so arranges the cleanup at
  // thread end. The cached pointer below saves the registry lookup on later calls.
  thread_local QueueReleaser releaser;
  thread_local std::shared_ptr<ThreadQueue> own = QueueOf(std::this_thread::get_id());
  (void)releaser;
  return own;
}

}  // namespace

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Stays the calling thread for a null window; otherwise WindowOwner replaces it.
  std::thread::id owner = std::this_thread::get_id();
  if (hwnd && !kelwin::WindowOwner(hwnd, &owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A thread posting to itself goes through OwnQueue so that its releaser exists, even if it never
  // reads a message.
  std::shared_ptr<ThreadQueue> q =
      owner == std::this_thread::get_id() ? OwnQueue() : QueueOf(owner);
  {
    std::lock_guard<std::mutex> guard(q->lock);
    q->messages.push_back(MSG{hwnd, msg, wParam, lParam, 0, POINT{0, 0}});
  }
  // One wake-up is enough, since a queue is waited on by its owning thread alone.
  q->ready.notify_one();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  // The back end is asked first; when it takes the quit, the queue is left unmarked.
  if (kelwin::TopLevelBackend* backend = kelwin::GetTopLevelBackend())
    if (backend->OnPostQuit(exitCode)) return;
  std::shared_ptr<ThreadQueue> q = OwnQueue();
  {
    std::lock_guard<std::mutex> guard(q->lock);
    q->quit = true;
    q->quitCode = exitCode;
  }
  q->ready.notify_one();
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg || hwnd || filterMin || filterMax) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::shared_ptr<ThreadQueue> q = OwnQueue();
  std::unique_lock<std::mutex> guard(q->lock);
  // The condition is tested before sleeping as well, so a message posted earlier is not missed and
  // a spurious wake-up goes back to waiting.
  q->ready.wait(guard, [&] { return !q->messages.empty() || q->quit; });
  if (!q->messages.empty()) {
    *msg = q->messages.front();
    q->messages.pop_front();
    return TRUE;
  }
  q->quit = false;  // the quit is answered once
  *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, 0, POINT{0, 0}};
  return FALSE;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg || filterMin || filterMax) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<ThreadQueue> q = OwnQueue();
  std::lock_guard<std::mutex> guard(q->lock);
  for (auto it = q->messages.begin(); it != q->messages.end(); ++it) {
    if (hwnd && it->hwnd != hwnd) continue;
    *msg = *it;
    if (removeMsg & PM_REMOVE) q->messages.erase(it);
    return TRUE;
  }
  return FALSE;
}

BOOL TranslateMessage(const MSG*) {
  return FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  // The procedure is looked up at dispatch time, so a replacement made after posting receives the
  // message.
  WNDPROC proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(msg->hwnd, GWLP_WNDPROC));
  if (!proc) return 0;
  return proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL IsDialogMessageW(HWND, MSG*) {
  return FALSE;
}

HACCEL LoadAcceleratorsW(HINSTANCE, LPCWSTR) {
  return nullptr;
}

int TranslateAcceleratorW(HWND, HACCEL, MSG*) {
  return 0;
}


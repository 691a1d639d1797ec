// Not part of the interface: the stalled-download watcher. A download the view started
// that shows no sign of life (no answer, no byte) within the timeout is given up: the
// abort function hears its address and the view treats it as cancelled.
//
// Threads: Add and Remove on any thread; the abort function runs on the watcher's own
// thread without the watcher's lock held, so it may call Add, Remove and Stop. Stop
// (and the destructor) may run on any thread, the watcher's own included: no abort
// starts once it has begun, and off the watcher's thread it waits for the one in hand.
// Without a thread to be had (a process limit) nothing could watch: Add then gives the
// download up at once, on the caller's thread, without the watcher's lock held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CDownloadFilesAborted {
 public:
  typedef std::function<void(const std::wstring& url)> Abort;
  explicit CDownloadFilesAborted(Abort abort,
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
  ~CDownloadFilesAborted();
  CDownloadFilesAborted(const CDownloadFilesAborted&) = delete;
  CDownloadFilesAborted& operator=(const CDownloadFilesAborted&) = delete;

  // Watches url (keyed without "http://" or "https://"); a url already watched keeps its
  // time. A download added between two ticks postpones the next check by one tick.
  void Add(const std::wstring& url);
  // Stops watching url: it has shown progress, ended, or was cancelled.
  void Remove(const std::wstring& url);
  bool IsWatched(const std::wstring& url);
  // Ends the watch for good. On the watcher's own thread (from inside an abort) the
  // thread ends as that abort returns, keeping what it uses alive itself.
  void Stop();

 private:
  struct CWatched {
    std::wstring url;
    std::chrono::steady_clock::time_point added;
  };
  // What the thread uses: shared with it, so the thread may outlive the watcher.
  struct CState {
    Abort abort;
    std::chrono::milliseconds timeout;
    std::mutex lock;
    std::condition_variable wake;
    std::map<std::wstring, CWatched> watched;
    bool skipNextTick = false;
    bool stop = false;
  };
  static void Tick(const std::shared_ptr<CState>& state);
  // Starts the thread unless it runs; false when none could be made. m_threadLock held.
  bool StartThread();

  std::shared_ptr<CState> m_state;
  std::mutex m_threadLock;  // over the thread's join or detach
  std::thread m_thread;
};

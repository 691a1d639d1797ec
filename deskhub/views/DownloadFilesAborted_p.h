// Not part of the interface: the stalled-download watcher. A download the view started
// that shows no sign of life (no answer, no byte) within the timeout is given up: the
// abort function hears its address and the view treats it as cancelled.
//
// Threads: Add and Remove on any thread; the abort function runs on the watcher's own
// thread without the watcher's lock held, so it may call Add and Remove. The destructor
// stops the thread and waits for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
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

 private:
  struct CWatched {
    std::wstring url;
    std::chrono::steady_clock::time_point added;
  };
  void Tick();

  Abort m_abort;
  std::chrono::milliseconds m_timeout;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::map<std::wstring, CWatched> m_watched;
  bool m_skipNextTick = false;
  bool m_stop = false;
  std::thread m_thread;
};

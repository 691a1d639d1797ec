// Not part of the interface: the transfers of a view's downloads over http(s), a few at a
// time, each written to a temporary file and moved into place only when complete.
//
// Threads: Start, Cancel and Stop on any thread; the update function runs on the
// transfer threads, never with this object's lock held. Stop (and the destructor) waits
// for every transfer thread, so no update comes after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// What the view hears of one download, as the browser reports a download item.
struct CDownloadItem {
  unsigned int id = 0;
  std::wstring url;       // as started; redirects are followed inside the transfer
  std::wstring fullPath;  // the target
  int64_t received = 0;
  int64_t total = -1;     // -1 while unknown
  double speed = 0;       // bytes a second
  int percent = 0;        // 0 while the length is unknown
  bool inProgress = false;
  bool complete = false;
  bool canceled = false;
};

class CDownloadTransfers {
 public:
  typedef std::function<void(const CDownloadItem&)> Update;
  // At most `workers` transfers run at once; at most `maxQueued` wait behind them.
  explicit CDownloadTransfers(Update update, size_t workers = 4, size_t maxQueued = 256);
  ~CDownloadTransfers();
  CDownloadTransfers(const CDownloadTransfers&) = delete;
  CDownloadTransfers& operator=(const CDownloadTransfers&) = delete;

  // Queues the transfer; false (and no update) when stopped or when the queue is full.
  // Each queued transfer gives a first update (nothing received) when it starts, then one
  // whenever bytes arrive, and a last one that is complete or canceled.
  bool Start(unsigned int id, const std::wstring& url, const std::wstring& target);
  // Ends the transfers of that id or address; they report canceled.
  void Cancel(unsigned int id);
  void CancelUrl(const std::wstring& url);
  // Cancels everything and waits for the threads; later Starts are refused.
  void Stop();

 private:
  struct CJob {
    unsigned int id;
    std::wstring url;
    std::wstring target;
  };
  void Work();
  void Run(const CJob& job);
  bool IsCancelled(const CJob& job);

  Update m_update;
  size_t m_workers;
  size_t m_maxQueued;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<CJob> m_queue;
  std::vector<CJob> m_running;
  std::set<unsigned int> m_cancelled;  // ids asked to end; dropped when they have ended
  std::vector<std::thread> m_threads;
  bool m_stopped = false;
};

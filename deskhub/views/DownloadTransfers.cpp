/*
 * Runs downloads on a small pool of threads and reports their progress through the update
 * function. Start queues a job, a worker moves it to the running list, downloads it and then
 * forgets it. Cancelling only marks an id: the download asks IsCancelled as it goes and ends
 * itself. One lock guards the queue, the running list, the marks and the threads, and it is not
 * held while a download or an update runs.
 */
#include "DownloadTransfers_p.h"

#include <netreach/FileDownloader.h>

#include <tessel/File.h>

#include <algorithm>
#include <chrono>

namespace {

// Once bytes flow, a transfer that stops moving for this long is given up; a transfer
// that never answers is the watcher's.
constexpr long kStallSeconds = 30;

// An unknown or zero total gives 0, and the result is capped: 1 of 3 bytes is 33, 150 of 100 is
// 100.
int Percent(int64_t received, int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(100, received * 100 / total));
}

}  // namespace

CDownloadTransfers::CDownloadTransfers(Update update, size_t workers, size_t maxQueued)
    : m_update(std::move(update)), m_workers(std::max<size_t>(1, workers)), m_maxQueued(maxQueued) {}

CDownloadTransfers::~CDownloadTransfers() {
  Stop();
}

bool CDownloadTransfers::Start(unsigned int id, const std::wstring& url, const std::wstring& target) {
  std::lock_guard<std::mutex> guard(m_lock);
  // The limit counts waiting jobs only; those already running take no place in it.
  if (m_stopped || m_queue.size() >= m_maxQueued) return false;
  m_queue.push_back(CJob{id, url, target});
  // Threads are made as work needs them, up to the limit, and stay until Stop.
  if (m_threads.size() < m_workers && m_threads.size() < m_running.size() + m_queue.size())
    m_threads.emplace_back([this] { Work(); });
  m_wake.notify_one();
  return true;
}

void CDownloadTransfers::Cancel(unsigned int id) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A job still queued stays there; once a worker takes it, the mark makes keepGoing answer false.
  m_cancelled.insert(id);
}

void CDownloadTransfers::CancelUrl(const std::wstring& url) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (const CJob& job : m_running)
    if (job.url == url) m_cancelled.insert(job.id);
  for (const CJob& job : m_queue)
    if (job.url == url) m_cancelled.insert(job.id);
}

void CDownloadTransfers::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopped = true;
    // Taking the threads out lets them be joined without the lock, which they need in order to
    // finish, and leaves a second Stop nothing to join.
    threads.swap(m_threads);
  }
  m_wake.notify_all();
  for (std::thread& thread : threads) thread.join();
}

bool CDownloadTransfers::IsCancelled(const CJob& job) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_stopped || m_cancelled.count(job.id) != 0;
}

void CDownloadTransfers::Work() {
  for (;;) {
    CJob job;
    {
      std::unique_lock<std::mutex> guard(m_lock);
      m_wake.wait(guard, [this] { return m_stopped || !m_queue.empty(); });
      // Jobs still waiting at a stop are left without any report.
      if (m_stopped) return;
      job = m_queue.front();
      m_queue.pop_front();
      // Moved within the same locked section, so CancelUrl finds the job in one list or the other
      // at any moment.
      m_running.push_back(job);
    }
    Run(job);
    std::lock_guard<std::mutex> guard(m_lock);
    m_cancelled.erase(job.id);
    m_running.erase(std::find_if(m_running.begin(), m_running.end(),
                                 [&job](const CJob& j) { return j.id == job.id; }));
  }
}

void CDownloadTransfers::Run(const CJob& job) {
  CDownloadItem item;
  item.id = job.id;
  item.url = job.url;
  item.fullPath = job.target;
  m_update(item);

  const auto started = std::chrono::steady_clock::now();
  NSNetwork::CDownloadOptions options;
  options.stallSeconds = kStallSeconds;
  options.keepGoing = [this, &job] { return !IsCancelled(job); };
  options.progress = [&](int64_t received, int64_t total) {
    item.received = received;
    item.total = total;
    item.percent = Percent(received, total);
    // A known total counts as an answer even before the first byte, including a total of 0.
    item.inProgress = received > 0 || total >= 0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The average since the start, not the current rate: 3000 bytes after 2 s give 1500.
    item.speed = seconds > 0 ? static_cast<double>(received) / seconds : 0;
    m_update(item);
  };
  const NSNetwork::CDownloadOutcome outcome = NSNetwork::DownloadFile(
      NSFile::CUtf8Converter::GetUtf8StringFromUnicode(job.url), job.target, options);
  item.inProgress = false;
  item.complete = outcome.result == NSNetwork::EDownloadResult::Done;
  // Any outcome other than Done is reported as canceled, failures and stalls included.
  item.canceled = !item.complete;
  // Needed where the total was never known and the percentage therefore stayed at 0.
  if (item.complete) item.percent = 100;
  m_update(item);
}

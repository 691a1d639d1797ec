#include "DownloadFilesAborted_p.h"

#include "Downloads_p.h"

#include <vector>

CDownloadFilesAborted::CDownloadFilesAborted(Abort abort, std::chrono::milliseconds timeout)
    : m_abort(std::move(abort)), m_timeout(timeout), m_thread([this] { Tick(); }) {}

CDownloadFilesAborted::~CDownloadFilesAborted() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void CDownloadFilesAborted::Add(const std::wstring& url) {
  std::lock_guard<std::mutex> guard(m_lock);
  const std::wstring key = NSViewDownloads::WithoutHttpScheme(url);
  const bool ticking = !m_watched.empty();
  m_watched.emplace(key, CWatched{url, std::chrono::steady_clock::now()});
  if (ticking) m_skipNextTick = true;
  m_wake.notify_all();
}

void CDownloadFilesAborted::Remove(const std::wstring& url) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_watched.erase(NSViewDownloads::WithoutHttpScheme(url));
}

bool CDownloadFilesAborted::IsWatched(const std::wstring& url) {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_watched.count(NSViewDownloads::WithoutHttpScheme(url)) != 0;
}

// Sleeps while nothing is watched; otherwise checks once per timeout.
void CDownloadFilesAborted::Tick() {
  std::unique_lock<std::mutex> guard(m_lock);
  while (!m_stop) {
    m_wake.wait(guard, [this] { return m_stop || !m_watched.empty(); });
    if (m_stop) return;
    m_wake.wait_for(guard, m_timeout, [this] { return m_stop || m_watched.empty(); });
    if (m_stop) return;
    if (m_skipNextTick) {
      m_skipNextTick = false;
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::wstring> expired;
    for (auto it = m_watched.begin(); it != m_watched.end();) {
      if (now - it->second.added > m_timeout) {
        expired.push_back(it->second.url);
        it = m_watched.erase(it);
      } else {
        ++it;
      }
    }
    guard.unlock();
    for (const std::wstring& url : expired) m_abort(url);
    guard.lock();
  }
}

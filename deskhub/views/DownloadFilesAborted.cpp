/*
 * Gives up downloads that stay in the watched map longer than the timeout. Add and Remove edit the
 * map from outside, while one background thread sleeps until there is an entry, then checks ages
 * once per timeout and calls the abort function for those too old. Two locks divide the work: the
 * state's lock covers what the thread reads, m_threadLock covers the thread object itself.
 */
#include "DownloadFilesAborted_p.h"

#include "Downloads_p.h"

#include <system_error>
#include <vector>

CDownloadFilesAborted::CDownloadFilesAborted(Abort abort, std::chrono::milliseconds timeout)
    : m_state(std::make_shared<CState>()) {
  m_state->abort = std::move(abort);
  m_state->timeout = timeout;
  std::lock_guard<std::mutex> guard(m_threadLock);
  StartThread();
}

bool CDownloadFilesAborted::StartThread() {
  if (m_thread.joinable()) return true;
  try {
    m_thread = std::thread([state = m_state] { Tick(state); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

CDownloadFilesAborted::~CDownloadFilesAborted() { Stop(); }

void CDownloadFilesAborted::Stop() {
  {
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Set under the lock, so the thread cannot miss it between testing its condition and falling
    // asleep.
    m_state->stop = true;
  }
  m_state->wake.notify_all();
  // The state's lock is released by now; the thread needs it to see the stop and end, so joining
  // while holding it would deadlock.
  std::lock_guard<std::mutex> guard(m_threadLock);
  if (!m_thread.joinable()) return;
  // Joining itself would throw; the thread holds its own state and ends after the abort.
  if (m_thread.get_id() == std::this_thread::get_id())
    m_thread.detach();
  else
    m_thread.join();
}

void CDownloadFilesAborted::Add(const std::wstring& url) {
  bool watching;
  {
    std::lock_guard<std::mutex> guard(m_threadLock);
    watching = StartThread();
  }
  if (!watching) {
    {
      std::lock_guard<std::mutex> guard(m_state->lock);
      if (m_state->stop) return;
    }
    m_state->abort(url);
    return;
  }
  std::lock_guard<std::mutex> guard(m_state->lock);
  const std::wstring key = NSViewDownloads::WithoutHttpScheme(url);
  const bool ticking = !m_state->watched.empty();
  m_state->watched.emplace(key, CWatched{url, std::chrono::steady_clock::now()});
  // With a 5 s timeout, A added at 0 s and B at 3 s, the check at 5 s is skipped and the one at 10
  // s gives up both.
  if (ticking) m_state->skipNextTick = true;
  m_state->wake.notify_all();
}

void CDownloadFilesAborted::Remove(const std::wstring& url) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  m_state->watched.erase(NSViewDownloads::WithoutHttpScheme(url));
}

bool CDownloadFilesAborted::IsWatched(const std::wstring& url) {
  std::lock_guard<std::mutex> guard(m_state->lock);
  return m_state->watched.count(NSViewDownloads::WithoutHttpScheme(url)) != 0;
}

// Sleeps while nothing is watched; otherwise checks once per timeout. The stop is looked
// at before each abort: none starts after Stop.
void CDownloadFilesAborted::Tick(const std::shared_ptr<CState>& state) {
  CState& s = *state;
  std::unique_lock<std::mutex> guard(s.lock);
  while (!s.stop) {
    s.wake.wait(guard, [&s] { return s.stop || !s.watched.empty(); });
    if (s.stop) return;
    // An Add wakes this wait without ending it, so the deadline stands; only a stop or an emptied
    // map ends it early.
    s.wake.wait_for(guard, s.timeout, [&s] { return s.stop || s.watched.empty(); });
    if (s.stop) return;
    if (s.skipNextTick) {
      s.skipNextTick = false;
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::wstring> expired;
    for (auto it = s.watched.begin(); it != s.watched.end();) {
      if (now - it->second.added > s.timeout) {
        expired.push_back(it->second.url);
        // Erased before its abort runs, so the abort function may add the same address again as a
        // fresh entry.
        it = s.watched.erase(it);
      } else {
        ++it;
      }
    }
    for (const std::wstring& url : expired) {
      if (s.stop) return;
      guard.unlock();
      s.abort(url);
      guard.lock();
    }
  }
}

#include <tessel/Threads.h>

#include <tessel/NoMemory.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace NSThreads {

void Sleep(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

class CBaseThread::_Private {
 public:
  std::mutex mutex;  // guards the flags below and wakes waiters through `wake`
  std::condition_variable wake;
  std::atomic<bool> running{false};
  bool suspended = false;
  bool finished = true;  // no ThreadProc is executing
  bool destroyOnFinish = false;

  // Guards `thread`; held while joining, so the worker takes it only to detach itself when it
  // deletes its own object (nobody joins a thread that was handed over by DestroyOnFinish).
  std::mutex threadMutex;
  std::thread thread;
  // Read without threadMutex, so that the worker can tell it is itself while another thread
  // holds threadMutex to join it.
  std::atomic<std::thread::id> workerId{};

  bool OnOwnThread() const { return workerId.load() == std::this_thread::get_id(); }

  void AskToEnd() {
    std::lock_guard<std::mutex> lock(mutex);
    running = false;
    suspended = false;
    wake.notify_all();
  }
};

CBaseThread::CBaseThread() : m_internal(std::make_unique<_Private>()) {}

CBaseThread::~CBaseThread() {
  m_internal->AskToEnd();
  // A self-deleting thread runs this destructor on itself: let the thread object go.
  std::lock_guard<std::mutex> lock(m_internal->threadMutex);
  if (!m_internal->thread.joinable()) return;
  if (m_internal->OnOwnThread())
    m_internal->thread.detach();
  else
    m_internal->thread.join();
}

bool CBaseThread::Start(int /*priority*/) {
  std::lock_guard<std::mutex> threadLock(m_internal->threadMutex);
  {
    std::lock_guard<std::mutex> lock(m_internal->mutex);
    if (m_internal->running) return true;
  }
  // A thread that was asked to end may still be finishing; it must be gone before its
  // std::thread is replaced.
  if (m_internal->thread.joinable()) {
    if (m_internal->OnOwnThread())
      m_internal->thread.detach();
    else
      m_internal->thread.join();
  }
  // The worker takes `mutex` before it runs, so it never sees (or frees, when self-deleting)
  // the object before `thread` has been stored.
  std::lock_guard<std::mutex> lock(m_internal->mutex);
  // Marked running only once the thread exists: a start that cannot make one leaves the
  // object startable again, and finished, so DestroyOnFinish deletes it at once.
  try {
    m_internal->thread = std::thread(&CBaseThread::Run, this);
  } catch (const std::system_error&) {
    return false;
  }
  m_internal->suspended = false;
  m_internal->finished = false;
  m_internal->running = true;
  m_internal->workerId = m_internal->thread.get_id();
  return true;
}

void CBaseThread::Run(CBaseThread* self) {
  {
    std::lock_guard<std::mutex> lock(self->m_internal->mutex);
    self->m_internal->workerId = std::this_thread::get_id();
  }
  // An exception leaving a thread ends the process: work that runs out of memory ends its
  // thread as if it had returned.
  NSNoMemory::OrNothing([self] { self->ThreadProc(); });
  bool destroy = false;
  {
    std::lock_guard<std::mutex> lock(self->m_internal->mutex);
    self->m_internal->running = false;
    self->m_internal->finished = true;
    destroy = self->m_internal->destroyOnFinish;
    self->m_internal->wake.notify_all();
  }
  if (destroy) delete self;
}

void CBaseThread::Suspend() {
  std::lock_guard<std::mutex> lock(m_internal->mutex);
  if (m_internal->running) m_internal->suspended = true;
}

void CBaseThread::Resume() {
  std::lock_guard<std::mutex> lock(m_internal->mutex);
  m_internal->suspended = false;
  m_internal->wake.notify_all();
}

void CBaseThread::Stop() {
  m_internal->AskToEnd();
  Join();
}

void CBaseThread::StopNoJoin() {
  m_internal->AskToEnd();
}

void CBaseThread::Cancel() {
  m_internal->AskToEnd();
}

void CBaseThread::DestroyOnFinish() {
  bool deleteNow = false;
  {
    std::lock_guard<std::mutex> lock(m_internal->mutex);
    if (m_internal->finished)
      deleteNow = true;
    else
      m_internal->destroyOnFinish = true;
  }
  if (deleteNow) delete this;
}

void CBaseThread::CheckSuspend() {
  std::unique_lock<std::mutex> lock(m_internal->mutex);
  m_internal->wake.wait(lock, [this] { return !m_internal->suspended || !m_internal->running; });
}

void CBaseThread::Join() {
  if (m_internal->OnOwnThread()) return;
  std::lock_guard<std::mutex> lock(m_internal->threadMutex);
  if (m_internal->thread.joinable()) m_internal->thread.join();
}

bool CBaseThread::IsRunned() const {
  return m_internal->running;
}

bool CBaseThread::IsSuspended() const {
  std::lock_guard<std::mutex> lock(m_internal->mutex);
  return m_internal->suspended;
}

bool CBaseThread::WaitForStop(unsigned int milliseconds) {
  std::unique_lock<std::mutex> lock(m_internal->mutex);
  return m_internal->wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                   [this] { return !m_internal->running; });
}

}  // namespace NSThreads

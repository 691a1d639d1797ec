#include "AsyncFileReader.h"

#include <tessel/File.h>

#include <algorithm>
#include <iterator>

namespace {

AsyncFileReaderRegistry& ProcessRegistry() {
  // Never destroyed: readers may still look it up while static objects go away.
  static AsyncFileReaderRegistry* registry = new AsyncFileReaderRegistry;
  return *registry;
}

}  // namespace

CResourceHandlerFileAsync::CResourceHandlerFileAsync(
    AsyncFileReaderRegistry* registry, int id, int owner,
    NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> callback, const std::wstring& path,
    CefRefPtr<CefCallback> continuation, unsigned int pollMilliseconds)
    : m_pRegistry(registry),
      m_nId(id),
      m_nOwner(owner),
      m_nStarted(NSTimers::GetTickCount()),
      m_pCallback(std::move(callback)),
      m_sPath(path),
      m_pContinuation(std::move(continuation)) {
  SetInterval(pollMilliseconds);
}

CResourceHandlerFileAsync::~CResourceHandlerFileAsync() {
  Stop();
  // May delete the waiting handler, on whichever thread deletes the reader.
  m_pCallback.Reset(nullptr);
}

bool CResourceHandlerFileAsync::IsOwnThread() const {
  return m_oThread.load() == std::this_thread::get_id();
}

void CResourceHandlerFileAsync::OnTimer() {
  m_oThread = std::this_thread::get_id();
  if (!IsRunned()) return;
  const bool found = NSFile::CFileBinary::Exists(m_sPath);
  const bool expired = !found && NSTimers::GetTickCount() - m_nStarted >= kAsyncReaderMaxWaitMs;
  // A stop asked while looking wins: its request is never continued.
  if ((!found && !expired) || !IsRunned()) return;
  if (found) {
    m_pCallback->OnFileReady(m_sPath);
    m_pContinuation->Continue();
  } else {
    m_pContinuation->Cancel();
  }
  // No further tick, also when a stop has already taken the reader out of the list
  // (Remove then finds nothing) and joins it only later.
  StopNoJoin();
  m_pRegistry->Remove(m_nId);
  // Whoever deletes the reader joins this thread first, so the callback is still ours.
  m_pCallback.Reset(nullptr);
}

AsyncFileReaderRegistry::~AsyncFileReaderRegistry() {
  StopAll();
}

int AsyncFileReaderRegistry::Add(NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> callback,
                                 const std::wstring& path, CefRefPtr<CefCallback> continuation,
                                 int owner) {
  JoinFinished();
  // A reader whose thread could not be made: deleted outside the lock, as its callback's
  // last reference may go with it.
  std::unique_ptr<CResourceHandlerFileAsync> unstarted;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    const size_t owned =
        std::count_if(m_arReaders.begin(), m_arReaders.end(),
                      [owner](const std::unique_ptr<CResourceHandlerFileAsync>& r) {
                        return r->Owner() == owner;
                      });
    if (m_bActive && owned < kMaxAsyncReadersPerOwner) {
      // Started under the lock, so that the reader's own Remove finds it in the list.
      const int id = m_nNextId++;
      m_arReaders.push_back(std::make_unique<CResourceHandlerFileAsync>(
          this, id, owner, std::move(callback), path, std::move(continuation), m_nPollMs));
      if (m_arReaders.back()->Start(0)) return id;
      unstarted = std::move(m_arReaders.back());
      m_arReaders.pop_back();
    }
  }
  // Outside the lock: this may destroy the waiting handler.
  unstarted.reset();
  callback.Reset(nullptr);
  return -1;
}

void AsyncFileReaderRegistry::Remove(int id) {
  std::unique_ptr<CResourceHandlerFileAsync> reader;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = std::find_if(
        m_arReaders.begin(), m_arReaders.end(),
        [id](const std::unique_ptr<CResourceHandlerFileAsync>& r) { return r->Id() == id; });
    if (it == m_arReaders.end()) return;
    reader = std::move(*it);
    m_arReaders.erase(it);
    if (reader->IsOwnThread()) {
      reader->StopNoJoin();
      m_arFinished.push_back(std::move(reader));
      return;
    }
  }
  // Outside the lock: the reader's last tick may be waiting for it.
  reader.reset();
}

void AsyncFileReaderRegistry::JoinFinished() {
  std::vector<std::unique_ptr<CResourceHandlerFileAsync>> finished;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto own = std::stable_partition(
        m_arFinished.begin(), m_arFinished.end(),
        [](const std::unique_ptr<CResourceHandlerFileAsync>& r) { return r->IsOwnThread(); });
    std::move(own, m_arFinished.end(), std::back_inserter(finished));
    m_arFinished.erase(own, m_arFinished.end());
  }
  finished.clear();
}

void AsyncFileReaderRegistry::StopAll() {
  std::vector<std::unique_ptr<CResourceHandlerFileAsync>> readers;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bActive = false;
    readers.swap(m_arReaders);
    std::move(m_arFinished.begin(), m_arFinished.end(), std::back_inserter(readers));
    m_arFinished.clear();
    // Every reader is told at once, so none starts calling out while an earlier one is
    // being joined.
    for (auto& reader : readers) reader->StopNoJoin();
  }
  // Outside the lock: a reader that has just found its file waits for it in Remove.
  for (auto& reader : readers) reader->Stop();
  readers.clear();
}

bool AsyncFileReaderRegistry::IsActive() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_bActive;
}

size_t AsyncFileReaderRegistry::ReaderCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_arReaders.size();
}

int StartAsyncFileReader(NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> callback,
                         const std::wstring& path, CefRefPtr<CefCallback> continuation, int owner) {
  return ProcessRegistry().Add(std::move(callback), path, std::move(continuation), owner);
}

void EndAsyncFileReader(int id) {
  ProcessRegistry().Remove(id);
}

size_t AsyncFileReaderCount() {
  return ProcessRegistry().ReaderCount();
}

void StopAllAsyncFileReaders() {
  ProcessRegistry().StopAll();
}

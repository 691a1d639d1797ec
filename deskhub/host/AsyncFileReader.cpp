#include "AsyncFileReader.h"

#include <tessel/File.h>

#include <algorithm>

namespace {

const unsigned int kPollMilliseconds = 100;

AsyncFileReaderRegistry& ProcessRegistry() {
  // Never destroyed: readers may still look it up while static objects go away.
  static AsyncFileReaderRegistry* registry = new AsyncFileReaderRegistry;
  return *registry;
}

}  // namespace

CResourceHandlerFileAsync::CResourceHandlerFileAsync(
    AsyncFileReaderRegistry* registry, int id, int owner,
    NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> callback, const std::wstring& path,
    CefRefPtr<CefCallback> continuation)
    : m_pRegistry(registry),
      m_nId(id),
      m_nOwner(owner),
      m_nStarted(NSTimers::GetTickCount()),
      m_pCallback(std::move(callback)),
      m_sPath(path),
      m_pContinuation(std::move(continuation)) {
  SetInterval(kPollMilliseconds);
}

CResourceHandlerFileAsync::~CResourceHandlerFileAsync() {
  Stop();
  // May delete the waiting handler, on whichever thread deletes the reader.
  m_pCallback.Reset(nullptr);
}

void CResourceHandlerFileAsync::OnTimer() {
  if (!IsRunned()) return;
  if (NSFile::CFileBinary::Exists(m_sPath)) {
    m_pCallback->OnFileReady(m_sPath);
    m_pContinuation->Continue();
  } else if (NSTimers::GetTickCount() - m_nStarted >= kAsyncReaderMaxWaitMs) {
    m_pContinuation->Cancel();
  } else {
    return;
  }
  m_pRegistry->Remove(m_nId);
}

AsyncFileReaderRegistry::~AsyncFileReaderRegistry() {
  StopAll();
}

int AsyncFileReaderRegistry::Add(CResourceHandlerFileAsyncCallback* callback,
                                 const std::wstring& path, CefRefPtr<CefCallback> continuation,
                                 int owner) {
  // Given back outside the lock when no reader takes it: this may destroy the
  // waiting handler.
  NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> held =
      NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback>::Adopt(callback);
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
          this, id, owner, std::move(held), path, std::move(continuation)));
      m_arReaders.back()->Start(0);
      return id;
    }
  }
  return -1;
}

void AsyncFileReaderRegistry::Remove(int id) {
  std::unique_ptr<CResourceHandlerFileAsync> reader;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_arReaders.begin(); it != m_arReaders.end(); ++it) {
      if ((*it)->Id() != id) continue;
      reader = std::move(*it);
      m_arReaders.erase(it);
      break;
    }
  }
  if (!reader) return;
  reader->StopNoJoin();
  reader.release()->DestroyOnFinish();
}

void AsyncFileReaderRegistry::StopAll() {
  std::vector<std::unique_ptr<CResourceHandlerFileAsync>> readers;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bActive = false;
    readers.swap(m_arReaders);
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

int StartAsyncFileReader(CResourceHandlerFileAsyncCallback* callback, const std::wstring& path,
                         CefRefPtr<CefCallback> continuation, int owner) {
  return ProcessRegistry().Add(callback, path, std::move(continuation), owner);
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

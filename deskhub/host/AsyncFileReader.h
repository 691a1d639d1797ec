// Waiting for a local file that the core is still writing (the fonts cache's
// pictures): a reader thread looks for the file every 100 ms and, once it exists,
// hands it to the waiting party and continues the framework's request.
//
// Every reader of the process is listed in one registry, so that the application's
// close can stop them all before the browser shuts down. Stopping never waits, under
// the registry's lock, for a reader that may itself be waiting for that lock.
//
// Pages decide what is waited for, so readers are bounded: at most
// kMaxAsyncReadersPerOwner at once for one browser, and none waits longer than
// kAsyncReaderMaxWaitMs (its request is then cancelled). A request the framework
// cancels ends its reader through Remove.
#pragma once

#include <cef/cef_callback.h>

#include <deskhub/KelRef.h>

#include <tessel/Timers.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Implemented by the waiting party. OnFileReady runs on the reader's thread; Release
// gives back the one reference taken for the reader (from any thread, possibly the
// reader's own, and exactly once per started reader, also when none could start).
class CResourceHandlerFileAsyncCallback {
 public:
  virtual void OnFileReady(const std::wstring& path) = 0;
  virtual void Release() = 0;

 protected:
  virtual ~CResourceHandlerFileAsyncCallback() = default;
};

class AsyncFileReaderRegistry;

constexpr size_t kMaxAsyncReadersPerOwner = 16;
constexpr uint64_t kAsyncReaderMaxWaitMs = 120000;

// One waiting request. Made and started by the registry; deletes itself after it has
// found its file, or is deleted by the registry's stop.
class CResourceHandlerFileAsync : public NSTimers::CTimer {
 public:
  CResourceHandlerFileAsync(AsyncFileReaderRegistry* registry, int id, int owner,
                            NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> callback,
                            const std::wstring& path, CefRefPtr<CefCallback> continuation);
  ~CResourceHandlerFileAsync() override;

  int Id() const { return m_nId; }
  int Owner() const { return m_nOwner; }

 protected:
  void OnTimer() override;

 private:
  AsyncFileReaderRegistry* m_pRegistry;  // outlives its readers
  int m_nId;
  int m_nOwner;
  uint64_t m_nStarted;  // NSTimers::GetTickCount
  NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> m_pCallback;
  std::wstring m_sPath;
  CefRefPtr<CefCallback> m_pContinuation;
};

// Owns the readers it started. Any thread; the process has one (below), tests may
// make their own. Destroying a registry stops its readers.
class AsyncFileReaderRegistry {
 public:
  AsyncFileReaderRegistry() = default;
  ~AsyncFileReaderRegistry();
  AsyncFileReaderRegistry(const AsyncFileReaderRegistry&) = delete;
  AsyncFileReaderRegistry& operator=(const AsyncFileReaderRegistry&) = delete;

  // Starts a reader for owner (a browser's identifier) and answers its id. Once
  // stopped, or when owner already has kMaxAsyncReadersPerOwner readers, starts none,
  // releases the callback at once and answers -1.
  int Add(CResourceHandlerFileAsyncCallback* callback, const std::wstring& path,
          CefRefPtr<CefCallback> continuation, int owner = -1);
  // Takes a reader out of the list and lets it delete itself when its thread ends:
  // called by a reader that found its file or gave up (its own thread), and for a
  // cancelled request (any thread). Unknown ids change nothing.
  void Remove(int id);
  // Stops and deletes every reader (their requests are never continued); later adds
  // start nothing. A second call does nothing.
  void StopAll();

  bool IsActive();
  size_t ReaderCount();

 private:
  std::mutex m_lock;
  std::vector<std::unique_ptr<CResourceHandlerFileAsync>> m_arReaders;  // in start order
  int m_nNextId = 0;
  bool m_bActive = true;
};

// The process's registry. Called by the scheme handler on the framework's IO thread,
// after it took one reference on itself for the reader.
// Answers the reader's id, -1 when none started (the callback is then released).
int StartAsyncFileReader(CResourceHandlerFileAsyncCallback* callback, const std::wstring& path,
                         CefRefPtr<CefCallback> continuation, int owner = -1);
// A cancelled request's reader ends (any thread).
void EndAsyncFileReader(int id);
// The process's readers now, for tests.
size_t AsyncFileReaderCount();
// The application's close: stops the process's readers; for good.
void StopAllAsyncFileReaders();

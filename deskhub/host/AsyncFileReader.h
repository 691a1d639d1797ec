// Waiting for a local file that the core is still writing (the fonts cache's
// pictures): a reader thread looks for the file every 100 ms and, once it exists,
// hands it to the waiting party and continues the framework's request.
//
// Every reader of the process is listed in one registry, so that the application's
// close can stop them all before the browser shuts down. Stopping never waits, under
// the registry's lock, for a reader that may itself be waiting for that lock; it tells
// every reader to end before it joins the first, and a reader that was told calls
// nothing any more (one already inside a call finishes it before the stop returns).
// Lock order: the registry's lock, then a reader thread's own state (asking it to end);
// no call leaves under either.
//
// Pages decide what is waited for, so readers are bounded: at most
// kMaxAsyncReadersPerOwner at once for one browser, and none waits longer than
// kAsyncReaderMaxWaitMs (its request is then cancelled). A request the framework
// cancels ends its reader through Remove.
#pragma once

#include <cef/cef_callback.h>

#include <deskhub/KelRef.h>

#include <tessel/Timers.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Implemented by the waiting party. OnFileReady runs on the reader's thread; the
// reader holds one reference (AddRef by the starter, through CKelRef::Share) and gives
// it back with Release (from any thread, possibly the reader's own, and exactly once
// per started reader, also when none could start).
class CResourceHandlerFileAsyncCallback {
 public:
  virtual void OnFileReady(const std::wstring& path) = 0;
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  virtual ~CResourceHandlerFileAsyncCallback() = default;
};

class AsyncFileReaderRegistry;

constexpr size_t kMaxAsyncReadersPerOwner = 16;
constexpr uint64_t kAsyncReaderMaxWaitMs = 120000;
constexpr unsigned int kAsyncReaderPollMs = 100;

// One waiting request. Made, started, joined and deleted by the registry; gives its
// callback back as soon as it has found its file or given up.
class CResourceHandlerFileAsync : public NSTimers::CTimer {
 public:
  CResourceHandlerFileAsync(AsyncFileReaderRegistry* registry, int id, int owner,
                            NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> callback,
                            const std::wstring& path, CefRefPtr<CefCallback> continuation,
                            unsigned int pollMilliseconds = kAsyncReaderPollMs);
  ~CResourceHandlerFileAsync() override;

  int Id() const { return m_nId; }
  int Owner() const { return m_nOwner; }
  // Whether the caller runs on the reader's own thread (which cannot join itself).
  bool IsOwnThread() const;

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
  std::atomic<std::thread::id> m_oThread{};  // set at the first tick
};

// Owns the readers it started. Any thread; the process has one (below), tests may
// make their own. Destroying a registry stops its readers.
class AsyncFileReaderRegistry {
 public:
  // Tests poll faster, so that many rounds reach every step of a reader.
  explicit AsyncFileReaderRegistry(unsigned int pollMilliseconds = kAsyncReaderPollMs)
      : m_nPollMs(pollMilliseconds) {}
  ~AsyncFileReaderRegistry();
  AsyncFileReaderRegistry(const AsyncFileReaderRegistry&) = delete;
  AsyncFileReaderRegistry& operator=(const AsyncFileReaderRegistry&) = delete;

  // Starts a reader for owner (a browser's identifier) with the callback's reference
  // and answers its id. Once stopped, when owner already has kMaxAsyncReadersPerOwner
  // readers, or when no thread can be made for it, starts none, releases the callback at
  // once and answers -1 (the request then fails). Joins the readers that have finished
  // first.
  int Add(NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> callback,
          const std::wstring& path, CefRefPtr<CefCallback> continuation, int owner = -1);
  // Takes a reader out of the list: a cancelled request's reader (any other thread) is
  // stopped, joined and deleted at once; a reader that found its file or gave up (its own
  // thread) is kept until JoinFinished, Add or StopAll joins it. Unknown ids change
  // nothing.
  void Remove(int id);
  // Joins and deletes the readers that have finished on their own threads (except the
  // caller's own).
  void JoinFinished();
  // Stops, joins and deletes every reader (their requests are never continued); later
  // adds start nothing. A second call does nothing.
  void StopAll();

  bool IsActive();
  // The readers still waiting for their files.
  size_t ReaderCount();

 private:
  std::mutex m_lock;
  std::vector<std::unique_ptr<CResourceHandlerFileAsync>> m_arReaders;   // in start order
  std::vector<std::unique_ptr<CResourceHandlerFileAsync>> m_arFinished;  // not yet joined
  int m_nNextId = 0;
  bool m_bActive = true;
  const unsigned int m_nPollMs;
};

// The process's registry. Called by the scheme handler on the framework's IO thread,
// with one reference on itself for the reader.
// Answers the reader's id, -1 when none started (the callback is then released).
int StartAsyncFileReader(NSEditorApi::CKelRef<CResourceHandlerFileAsyncCallback> callback,
                         const std::wstring& path, CefRefPtr<CefCallback> continuation,
                         int owner = -1);
// A cancelled request's reader ends (any thread).
void EndAsyncFileReader(int id);
// The process's readers now, for tests.
size_t AsyncFileReaderCount();
// The application's close: stops the process's readers; for good.
void StopAllAsyncFileReaders();

// An exclusive lock between processes over a lock file, for writers that read, change and
// write back a file they share with other processes (settings): each holds the lock around its
// whole read-change-write, so no process writes over another's change unseen.
//
// Owner: the caller, on the stack around the work. Threads: a lock belongs to the thread that
// made it; within one process the caller also keeps its own mutex (taken before this lock).
// Failure: a lock file that cannot be made (read-only folder, something other than a regular
// file at its name) or a lock still held by another process after the wait leaves Held()
// false; the caller then goes on unlocked, as it would have without the lock. The lock file is
// never followed through a link and never waited on when it is a FIFO. Nothing throws.
#pragma once

#include <string>

namespace NSFile {

class CFileLock {
 public:
  // Takes the lock on `path` (created with mode 0600 when missing), polling every 10 ms for at
  // most `waitMs` while another process holds it.
  explicit CFileLock(const std::wstring& path, int waitMs = 10000);
  ~CFileLock();
  CFileLock(const CFileLock&) = delete;
  CFileLock& operator=(const CFileLock&) = delete;

  bool Held() const { return m_bHeld; }

 private:
  int m_nDescriptor = -1;
  bool m_bHeld = false;
};

}  // namespace NSFile

// The lock every instance of our programs takes on a package it changes in place, for the whole
// read-change-write: the Windows layer's sharing lock (open-file-description locks, which hold
// between processes and between handles of one process). A package file is held for reading
// and writing with others allowed to read only, as the editors hold an open document; a package
// folder is held with nothing shared. Not part of the interface.
//
// Owner: the package folder, for one change. Thread: the owner's. Failure: Held() is false when
// the path cannot be opened so (missing, read-only, holding a NUL) or another holder keeps it
// past the wait. A name that another holder replaced (renamed a new file over it) while this one
// waited is locked anew, so the lock always holds what the name names. Nothing throws.
#pragma once

#include <string>

namespace sealkit {

class CPackageLock {
 public:
  enum class EKind { File, Folder };
  // How long a change waits for another instance's change of the same package.
  static constexpr int kWaitMs = 10000;

  // Takes the lock, polling every 10 ms for at most `waitMs` while another handle holds it.
  CPackageLock(const std::wstring& path, EKind kind, int waitMs = kWaitMs);
  ~CPackageLock();
  CPackageLock(const CPackageLock&) = delete;
  CPackageLock& operator=(const CPackageLock&) = delete;

  bool Held() const;
  // Whether `path` names the locked file now (links followed).
  bool Holds(const std::wstring& path) const;

 private:
  void* m_handle;  // the Windows layer's HANDLE; INVALID_HANDLE_VALUE when not held
};

}  // namespace sealkit

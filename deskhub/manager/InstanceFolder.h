// Not part of the interface: this instance's own folder inside a folder that several
// instances (hosts over one user data folder) share, "work_temp" in the cache folder.
//
// No instance deletes what another uses: each works in a folder of its own, made with a
// unique name inside the shared one, and holds a lock in it ("instance.lock", an flock that
// ends with the process, also when it dies) for as long as it lives. It removes only its
// own folder and the folders whose lock no living instance holds. The lock file is locked
// before it gets its name, so a folder with an "instance.lock" that can be locked belongs to
// no living instance; a folder without one is being made, or was left by a crash while it
// was, and is left alone.
//
// Owner: the manager's private part. Threads: one at a time (the caller's lock); the
// static questions any. Failure: a folder that cannot be made answers an empty path; what
// cannot be removed stays. Nothing throws but std::bad_alloc.
#pragma once

#include <tessel/FileLock.h>

#include <memory>
#include <string>

class CInstanceFolder {
 public:
  // This instance's folder inside `shared` (both created when missing); the same path
  // again, made anew, when it has vanished since.
  std::wstring Folder(const std::wstring& shared);
  // Removes this instance's folder and every folder of an ended instance, then the shared
  // folder when nothing is left in it.
  void Remove(const std::wstring& shared);
  // Whether an instance other than the one owning `own` lives with a folder in `shared`
  // (another process's, or another manager's of this one).
  static bool OthersLive(const std::wstring& shared, const std::wstring& own);

 private:
  bool Lock();

  std::wstring m_sFolder;
  std::unique_ptr<NSFile::CFileLock> m_pLock;
};

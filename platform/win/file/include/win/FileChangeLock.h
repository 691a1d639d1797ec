// The lock every instance of our programs takes on a file or folder of the user's it changes in
// place (a package, a document edited or signed in place), for the whole read-change-write: the
// Windows layer's sharing lock (open-file-description locks, which hold between processes and
// between handles of one process). A file is held for reading and writing with others allowed to
// read only, as the editors hold an open document; a folder is held with nothing shared.
//
// Owner: the changer, for one change. Thread: the owner's. Failure: Held() is false when
// the path cannot be opened so (missing, read-only, holding a NUL) or another holder keeps it
// past the wait. A name that another holder replaced (renamed a new file over it) while this one
// waited is locked anew, so the lock always holds what the name names. Nothing throws.
#pragma once

#include <string>

class KelFileChangeLock {
 public:
  enum class EKind { File, Folder };
  // How long a change waits for another instance's change of the same file.
  static constexpr int kWaitMs = 10000;

  // Takes the lock, polling every 10 ms for at most `waitMs` while another handle holds it.
  KelFileChangeLock(const std::wstring& path, EKind kind, int waitMs = kWaitMs);
  ~KelFileChangeLock();
  KelFileChangeLock(const KelFileChangeLock&) = delete;
  KelFileChangeLock& operator=(const KelFileChangeLock&) = delete;

  bool Held() const;
  // Whether `path` names the locked file now (links followed).
  bool Holds(const std::wstring& path) const;

 private:
  void* m_handle;  // the Windows layer's HANDLE; INVALID_HANDLE_VALUE when not held
};

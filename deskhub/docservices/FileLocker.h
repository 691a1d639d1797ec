// The lock a view keeps on its open local document: a handle with read-write access
// that lets others only read, so no other program writes the file while it is open.
// Saves go through the handle (CopyFrom).
//
// One thread at a time (the view's, or the save thread while it holds the locker).
// Failures are answers; the destructor unlocks.
#pragma once

#include <string>

class CFileLocker {
 public:
  explicit CFileLocker(const std::wstring& path);
  ~CFileLocker();
  CFileLocker(const CFileLocker&) = delete;
  CFileLocker& operator=(const CFileLocker&) = delete;

  // Closes any old handle and opens the path again; false when it cannot be opened
  // (missing, read-only, or held by another program).
  bool Lock();
  // Closes the handle when one is open; answers true.
  bool Unlock();
  bool IsLocked() const;
  const std::wstring& GetPath() const { return m_sPath; }

  // Puts the file's bytes at the document's path: they are written beside it into a new file
  // that this lock holds, which then replaces the document (tessel's file replace), so a save
  // that fails part way (a full disk, a folder or an unreadable file as the source) leaves the
  // document whole and answers false. The lock's sharing rules bind only programs that ask
  // (they are advisory on Linux): when the path no longer names the file this lock holds
  // (another program renamed a file over it or deleted it), nothing is written and the answer
  // is false. Without a handle the document is locked first (a missing one is created); one
  // that cannot be locked (read-only, held by another program) is not written. On success the
  // lock holds the new file.
  bool CopyFrom(const std::wstring& file);

 private:
  bool StillNamesLockedFile() const;

  std::wstring m_sPath;
  void* m_hFile;  // the Windows layer's HANDLE; INVALID_HANDLE_VALUE when none
};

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

  // Writes the file's bytes over the locked document through the handle and cuts the
  // document to their length. False, with the document untouched, when the file cannot
  // be opened. When a read or write comes up short, the document is unlocked, copied
  // over by the system's copy and locked again; the answer is that copy's success.
  bool CopyFrom(const std::wstring& file);

 private:
  bool WriteThroughHandle(void* source);

  std::wstring m_sPath;
  void* m_hFile;  // the Windows layer's HANDLE; INVALID_HANDLE_VALUE when none
};

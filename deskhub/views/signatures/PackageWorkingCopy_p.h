// Not part of the interface: an unpacked copy of an OOXML document, made for one
// signature operation and dropped after it.
//
// Threads: one thread at a time.
#pragma once

#include "docservices/ConverterRun.h"

#include <memory>
#include <string>
#include <vector>

class CFileLocker;
class CKelApplicationManager;

// Unpacks a document into a new folder under the system temporary folder; Close packs
// the folder back into the document (or only drops it). The destructor removes a
// folder that is still there. One thread at a time.
class CPackageWorkingCopy {
 public:
  // stop, when given, is asked while the converter program runs and ends the run.
  explicit CPackageWorkingCopy(CKelApplicationManager* manager,
                               NSConverterRun::StopAsked stop = nullptr);
  ~CPackageWorkingCopy();
  CPackageWorkingCopy(const CPackageWorkingCopy&) = delete;
  CPackageWorkingCopy& operator=(const CPackageWorkingCopy&) = delete;

  // False when the document cannot be read as a zip package, when an entry would land
  // outside the working folder, or when a password-protected document (`format` its
  // format code) is not decrypted by the converter program. The decrypted copy ("PASS…"
  // in the temporary folder) is gone when Open answers. Nothing is left behind on failure.
  bool Open(const std::wstring& sourcePath, const std::wstring& password, int format = 0);
  // The working folder; empty before Open and after Close.
  const std::wstring& Folder() const { return m_sFolder; }
  // Takes over the view's lock on the document: Close lets it go just before the
  // document is replaced (the view locks the new file afterwards).
  void TakeLock(std::unique_ptr<CFileLocker> lock);

  // 0 on success. With discard the folder is removed and the document left alone.
  // Otherwise the folder is packed (and, under a password, encrypted again by the
  // converter program) into a complete new file that then replaces the document in one
  // step; a folder that lost a part it was unpacked with (other than a signature's), a
  // failed pack or conversion leaves the document as it was and answers 1.
  int Close(bool discard);

 private:
  // The packed folder encrypted by the converter program under the document's password.
  bool Encrypt(std::vector<uint8_t>* package) const;

  CKelApplicationManager* m_pManager;
  NSConverterRun::StopAsked m_fStop;
  std::wstring m_sSourcePath;
  std::wstring m_sFolder;
  std::wstring m_sPassword;
  int m_nFormat = 0;
  std::vector<std::wstring> m_arParts;  // unpacked, relative to the folder
  std::unique_ptr<CFileLocker> m_pLock;
};

// Not part of the interface: an unpacked copy of an OOXML document, made for one
// signature operation and dropped after it.
//
// Threads: one thread at a time; the password steps run the converter on that thread.
#pragma once

#include <string>

class CKelApplicationManager;

// Unpacks a document into a new folder under the system temporary folder; Close packs
// the folder back into the document (or only drops it). The destructor removes a
// folder that is still there. One thread at a time.
class CPackageWorkingCopy {
 public:
  explicit CPackageWorkingCopy(CKelApplicationManager* manager);
  ~CPackageWorkingCopy();
  CPackageWorkingCopy(const CPackageWorkingCopy&) = delete;
  CPackageWorkingCopy& operator=(const CPackageWorkingCopy&) = delete;

  // False when the document cannot be read as a zip package, when an entry would land
  // outside the working folder, or when the converter cannot open it with its password
  // (a protected document is opened by the converter into a plain package first). Nothing
  // is left behind on failure.
  bool Open(const std::wstring& sourcePath, const std::wstring& password);
  // The working folder; empty before Open and after Close.
  const std::wstring& Folder() const { return m_sFolder; }

  // 0 on success. With discard the folder is removed and the document left alone.
  // Otherwise the folder is packed into a new file beside the document, which then
  // replaces it; with a password the converter protects the packed folder first (its
  // exit code is answered when it fails). A failed pack leaves the document as it was
  // and answers 1.
  int Close(bool discard);

 private:
  int RunPasswordTask(const std::wstring& task);
  int RepackWithPassword(const unsigned char* packed, unsigned int length);
  std::wstring FontsFolder() const;

  CKelApplicationManager* m_pManager;
  std::wstring m_sSourcePath;
  std::wstring m_sFolder;
  std::wstring m_sPassword;
};

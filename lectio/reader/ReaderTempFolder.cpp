/*
 * Creates a folder under the first free name and opens it, then checks the path against that
 * handle's device and inode before deleting or replacing anything. MakeIn and Restore both go
 * through Make, which sets m_path only once Hold has succeeded, so an empty m_path means there is
 * no folder.
 */
#include "reader/ReaderTempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tessel/Directory.h>
#include <tessel/NativePath.h>

namespace Lectio {

ReaderTempFolder::~ReaderTempFolder() {
  Remove();
}

void ReaderTempFolder::MakeIn(const std::wstring& parent) {
  Remove();
  m_parent = parent;
  Make();
}

void ReaderTempFolder::Make() {
  m_path.clear();
  if (m_parent.empty()) return;
  const std::wstring base = m_parent + L"//pdftemp";
  // A name something else holds (a folder, a file, a link) is passed over; a failure for
  // any other reason (no parent, no right to write there) leaves no folder.
  for (int n = 0;; ++n) {
    const std::wstring name = n == 0 ? base : base + L"_" + std::to_wstring(n);
    std::string native;
    if (!NSFile::ToNativePath(name, native)) return;
    if (NSDirectory::CreateNewDirectory(name)) {
      if (Hold(native)) m_path = name;
      return;
    }
    struct stat taken {};
    // lstat sees a dangling link as a taken name, where stat would fail on it and end the search.
    if (::lstat(native.c_str(), &taken) != 0) return;
  }
}

bool ReaderTempFolder::Hold(const std::string& native) {
  m_handle = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat made {};
  if (m_handle >= 0 && ::fstat(m_handle, &made) == 0) {
    m_device = static_cast<unsigned long long>(made.st_dev);
    m_inode = static_cast<unsigned long long>(made.st_ino);
    return true;
  }
  Release();
  ::rmdir(native.c_str());
  return false;
}

void ReaderTempFolder::Release() {
  if (m_handle >= 0) ::close(m_handle);
  m_handle = -1;
}

bool ReaderTempFolder::StillOurs() const {
  std::string native;
  struct stat now {};
  return m_handle >= 0 && NSFile::ToNativePath(m_path, native) &&
         ::lstat(native.c_str(), &now) == 0 && S_ISDIR(now.st_mode) &&
         static_cast<unsigned long long>(now.st_dev) == m_device &&
         static_cast<unsigned long long>(now.st_ino) == m_inode;
}

bool ReaderTempFolder::Restore() {
  if (m_path.empty() || StillOurs()) return false;
  // The old handle is closed first because Hold overwrites m_handle. If Make then fails, m_path
  // stays empty and later calls return false until MakeIn succeeds.
  Release();
  Make();
  return true;
}

void ReaderTempFolder::Remove() {
  // Deletion comes before Release, since StillOurs answers false once the handle is closed.
  if (!m_path.empty() && StillOurs()) NSDirectory::DeleteDirectory(m_path);
  Release();
  m_path.clear();
}

}  // namespace Lectio

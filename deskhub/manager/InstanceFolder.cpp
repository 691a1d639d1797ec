#include "InstanceFolder.h"

#include <tessel/Directory.h>
#include <tessel/File.h>
#include <tessel/NativePath.h>

#include <unistd.h>

namespace {

const wchar_t kLockName[] = L"/instance.lock";
// Another instance may remove the emptied shared folder between its creation and ours.
const int kMakeAttempts = 3;

std::wstring LockPath(const std::wstring& folder) {
  return folder + kLockName;
}

// Locked now by this call: the folder's instance has ended (the lock is held while the
// folder goes). Null for a folder without a lock (being made) or with a living owner.
std::unique_ptr<NSFile::CFileLock> LockOfEndedInstance(const std::wstring& folder) {
  if (!NSFile::CFileBinary::Exists(LockPath(folder))) return nullptr;
  auto probe = std::make_unique<NSFile::CFileLock>(LockPath(folder), 0);
  return probe->Held() ? std::move(probe) : nullptr;
}

void RemoveIfEmpty(const std::wstring& folder) {
  std::string native;
  if (NSFile::ToNativePath(folder, native)) ::rmdir(native.c_str());
}

}  // namespace

bool CInstanceFolder::Lock() {
  // Locked under a name no other instance looks at, then named: an "instance.lock" is
  // never seen unlocked while its instance lives.
  const std::wstring fresh = LockPath(m_sFolder) + L".new";
  auto lock = std::make_unique<NSFile::CFileLock>(fresh, 0);
  if (!lock->Held() || !NSFile::CFileBinary::Move(fresh, LockPath(m_sFolder))) return false;
  m_pLock = std::move(lock);
  return true;
}

std::wstring CInstanceFolder::Folder(const std::wstring& shared) {
  if (!m_sFolder.empty()) {
    if (NSDirectory::Exists(m_sFolder) && NSFile::CFileBinary::Exists(LockPath(m_sFolder)))
      return m_sFolder;
    // Removed by someone else: the paths handed out stay this instance's.
    m_pLock.reset();
    if (NSDirectory::CreateDirectories(m_sFolder)) Lock();
    return m_sFolder;
  }
  for (int attempt = 0; attempt < kMakeAttempts && m_sFolder.empty(); ++attempt) {
    NSDirectory::CreateDirectories(shared);
    m_sFolder = NSDirectory::CreateDirectoryWithUniqueName(shared);
  }
  if (!m_sFolder.empty()) Lock();
  return m_sFolder;
}

void CInstanceFolder::Remove(const std::wstring& shared) {
  if (!m_sFolder.empty()) NSDirectory::DeleteDirectory(m_sFolder);
  m_pLock.reset();
  m_sFolder.clear();
  for (const std::wstring& folder : NSDirectory::GetDirectories(shared))
    if (const auto ended = LockOfEndedInstance(folder)) NSDirectory::DeleteDirectory(folder);
  RemoveIfEmpty(shared);
}

bool CInstanceFolder::OthersLive(const std::wstring& shared, const std::wstring& own) {
  for (const std::wstring& folder : NSDirectory::GetDirectories(shared)) {
    if (folder == own || !NSFile::CFileBinary::Exists(LockPath(folder))) continue;
    if (!LockOfEndedInstance(folder)) return true;
  }
  return false;
}

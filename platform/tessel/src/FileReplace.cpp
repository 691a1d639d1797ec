// The temporary file is made in the target's folder so that the final rename stays on one file
// system and is atomic. The descriptor from the exclusive creation is kept to the end: it is
// what gets flushed and given the permissions, and the rename only goes ahead while the path
// still names that very file.
#include <tessel/FileReplace.h>

#include "NativePath_p.h"
#include "TempFiles_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace NSFile {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinks = 40;  // the kernel's own limit when it follows links in a path

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  return 022;
}

// The kernel's rule for links in shared folders (fs.protected_symlinks): in a sticky folder
// that anyone may write, such as /tmp, only a link of our own or of the folder's owner is
// followed. Without it a link planted under a name we write would make us replace any file
// we may write.
bool MayFollow(const fs::path& link) {
  struct stat linkInfo {}, folderInfo {};
  const fs::path folder = link.has_parent_path() ? link.parent_path() : fs::path(".");
  if (::lstat(link.c_str(), &linkInfo) != 0 || ::stat(folder.c_str(), &folderInfo) != 0)
    return false;
  const bool shared = (folderInfo.st_mode & S_ISVTX) && (folderInfo.st_mode & S_IWOTH);
  return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == folderInfo.st_uid;
}

// Follows symbolic links from the path until it names something that is not a link.
EFileReplace ResolveLinks(fs::path& path, int& systemError) {
  for (int hops = 0;; ++hops) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::is_symlink(status)) return EFileReplace::Done;
    if (hops == kMaxLinks) {
      systemError = ELOOP;
      return EFileReplace::TooManyLinks;
    }
    if (!MayFollow(path)) {
      systemError = EACCES;
      return EFileReplace::BadTarget;
    }
    const fs::path next = fs::read_symlink(path, error);
    if (error) {
      systemError = error.value();
      return EFileReplace::BadTarget;
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
}

void RemoveFile(const std::wstring& path) {
  if (!path.empty()) ::unlink(tessel_detail::ToNative(path).c_str());
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes the rename itself durable; a failure here no longer puts the new content at risk of
// being half there, so it is not reported.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

const char* FileReplaceName(EFileReplace code) {
  switch (code) {
    case EFileReplace::Done: return "done";
    case EFileReplace::BadTarget: return "bad target";
    case EFileReplace::TooManyLinks: return "too many links";
    case EFileReplace::CannotCreate: return "cannot create";
    case EFileReplace::WriteFailed: return "write failed";
    case EFileReplace::SyncFailed: return "sync failed";
    case EFileReplace::PermissionsFailed: return "permissions failed";
    case EFileReplace::RenameFailed: return "rename failed";
    case EFileReplace::AlreadyCommitted: return "already committed";
  }
  return "unknown";
}

CFileReplacement::CFileReplacement(const std::wstring& target, int newFileMode)
    : m_nNewFileMode(newFileMode) {
  if (target.empty()) {
    SetFailure(EFileReplace::BadTarget, 0);
    return;
  }
  fs::path resolved = tessel_detail::ToFsPath(target);
  int linkError = 0;
  const EFileReplace links = ResolveLinks(resolved, linkError);
  if (links != EFileReplace::Done) {
    SetFailure(links, linkError);
    return;
  }
  struct stat old {};
  if (::stat(resolved.c_str(), &old) == 0 && !S_ISREG(old.st_mode)) {
    SetFailure(EFileReplace::BadTarget, S_ISDIR(old.st_mode) ? EISDIR : 0);
    return;
  }
  m_sResolved = tessel_detail::FromFsPath(resolved);
  const fs::path folder = resolved.has_parent_path() ? resolved.parent_path() : fs::path(".");
  m_nDescriptor = tessel_detail::CreateUniqueFile(tessel_detail::FromFsPath(folder), L".~kel-",
                                                  std::wstring(), m_sTemporary);
  if (m_nDescriptor < 0) SetFailure(EFileReplace::CannotCreate, errno);
}

CFileReplacement::~CFileReplacement() {
  if (m_nDescriptor >= 0) ::close(m_nDescriptor);
  if (!m_bCommitted) RemoveFile(m_sTemporary);
}

void CFileReplacement::SetFailure(EFileReplace code, int error) {
  if (m_eStatus != EFileReplace::Done) return;
  m_eStatus = code;
  m_nErrno = error;
}

bool CFileReplacement::Write(const void* data, size_t size) {
  if (m_eStatus != EFileReplace::Done || m_bCommitted) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(m_nDescriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      SetFailure(EFileReplace::WriteFailed, written < 0 ? errno : ENOSPC);
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void CFileReplacement::StartWriteback() {
  // Only a head start: Commit still flushes and reports. Not every file system can.
  if (m_eStatus == EFileReplace::Done && !m_bCommitted)
    (void)::sync_file_range(m_nDescriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
}

EFileReplace CFileReplacement::Commit() {
  if (m_bCommitted) return EFileReplace::AlreadyCommitted;
  if (m_eStatus != EFileReplace::Done) return m_eStatus;
  const std::string temporary = tessel_detail::ToNative(m_sTemporary);
  const std::string resolved = tessel_detail::ToNative(m_sResolved);

  struct stat held {}, named {};
  if (::fstat(m_nDescriptor, &held) != 0 || ::lstat(temporary.c_str(), &named) != 0 ||
      !SameFile(held, named)) {
    SetFailure(EFileReplace::WriteFailed, errno);
    return m_eStatus;
  }
  if (::fsync(m_nDescriptor) != 0) {
    SetFailure(EFileReplace::SyncFailed, errno);
    return m_eStatus;
  }
  struct stat old {};
  mode_t mode = 0;
  if (::stat(resolved.c_str(), &old) == 0) {
    // Owner first: changing it may clear set-id bits that the mode then restores. Only a
    // privileged process can give the file away, so a refusal here is expected and harmless.
    if (old.st_uid != held.st_uid || old.st_gid != held.st_gid)
      (void)::fchown(m_nDescriptor, old.st_uid, old.st_gid);
    mode = old.st_mode & 07777;
  } else {
    mode = m_nNewFileMode >= 0 ? static_cast<mode_t>(m_nNewFileMode) & 07777
                               : static_cast<mode_t>(0666 & ~CurrentUmask());
  }
  if (::fchmod(m_nDescriptor, mode) != 0) {
    SetFailure(EFileReplace::PermissionsFailed, errno);
    return m_eStatus;
  }
  if (::rename(temporary.c_str(), resolved.c_str()) != 0) {
    SetFailure(EFileReplace::RenameFailed, errno);
    return m_eStatus;
  }
  m_bCommitted = true;
  const fs::path folder = fs::path(resolved).parent_path();
  SyncFolder(folder.empty() ? std::string(".") : folder.string());
  return EFileReplace::Done;
}

EFileReplace ReplaceFileContent(const std::wstring& target, const void* data, size_t size,
                                int newFileMode) {
  CFileReplacement replacement(target, newFileMode);
  replacement.Write(data, size);
  return replacement.Commit();
}

EFileReplace ReplaceFileWith(const std::wstring& target,
                             const std::function<bool(const std::wstring& temporary)>& write,
                             int newFileMode) {
  CFileReplacement replacement(target, newFileMode);
  if (replacement.Status() != EFileReplace::Done) return replacement.Status();
  if (!write(replacement.TemporaryPath())) replacement.Fail();
  return replacement.Commit();
}

}  // namespace NSFile

// The temporary file is made in the target's folder so that the final rename stays on one file
// system and is atomic. The folder's descriptor and the one from the exclusive creation are
// kept to the end: every step names files inside that folder, the temporary file's descriptor
// is what gets flushed and given the permissions, and the rename only goes ahead while its
// name still names that very file.
#include <tessel/FileReplace.h>

#include "NativePath_p.h"
#include "TempFiles_p.h"

#include <tessel/RegularFile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
    : CFileReplacement(target, SFileReplaceRules{newFileMode, false, true}) {}

CFileReplacement::CFileReplacement(const std::wstring& target, const SFileReplaceRules& rules)
    : m_oRules(rules) {
  Open(target);
}

void CFileReplacement::Open(const std::wstring& target) {
  if (target.empty()) {
    SetFailure(EFileReplace::BadTarget, 0);
    return;
  }
  const std::optional<fs::path> native = tessel_detail::ToFsPath(target);
  if (!native) {
    SetFailure(EFileReplace::BadTarget, EINVAL);
    return;
  }
  fs::path resolved = *native;
  int linkError = 0;
  const EFileReplace links =
      m_oRules.followLinks ? ResolveLinks(resolved, linkError) : EFileReplace::Done;
  if (links != EFileReplace::Done) {
    SetFailure(links, linkError);
    return;
  }
  m_sResolved = tessel_detail::FromFsPath(resolved);
  m_sLeaf = resolved.filename().string();
  const fs::path folder = resolved.has_parent_path() ? resolved.parent_path() : fs::path(".");
  m_nFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder one may write in but not list still takes files by name (its flush is skipped).
  if (m_nFolder < 0 && errno == EACCES)
    m_nFolder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (m_nFolder < 0) {
    SetFailure(EFileReplace::CannotCreate, errno);
    return;
  }
  // Looked at inside the open folder and never opened: a FIFO or a device is not waited on.
  struct stat old {};
  if (m_sLeaf.empty() || m_sLeaf == "." || m_sLeaf == ".." ||
      (::fstatat(m_nFolder, m_sLeaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
       !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))) {
    SetFailure(EFileReplace::BadTarget, S_ISDIR(old.st_mode) ? EISDIR : 0);
    return;
  }
  m_nDescriptor = tessel_detail::CreateUniqueFileAt(m_nFolder, ".~kel-", m_sTempName);
  if (m_nDescriptor < 0) {
    SetFailure(EFileReplace::CannotCreate, errno);
    return;
  }
  m_sTemporary = tessel_detail::FromFsPath(folder / m_sTempName);
}

CFileReplacement::~CFileReplacement() {
  if (m_nDescriptor >= 0) ::close(m_nDescriptor);
  if (!m_bCommitted && !m_sTempName.empty()) ::unlinkat(m_nFolder, m_sTempName.c_str(), 0);
  if (m_nFolder >= 0) ::close(m_nFolder);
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

// The mode (and owner) the new file takes: the old file's, unless the rules fix it. Only a
// regular file in the name's place counts as the old file; a link there (swapped in after the
// links were followed, or one of a program's own files) is replaced like a missing file.
bool CFileReplacement::GiveMode(const struct stat& held) {
  struct stat old {};
  const bool kept = !m_oRules.fixedMode &&
                    ::fstatat(m_nFolder, m_sLeaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(old.st_mode);
  mode_t mode = 0;
  if (kept) {
    // Owner first: changing it may clear set-id bits that the mode then restores. Only a
    // privileged process can give the file away, so a refusal here is expected and harmless.
    if (old.st_uid != held.st_uid || old.st_gid != held.st_gid)
      (void)::fchown(m_nDescriptor, old.st_uid, old.st_gid);
    mode = old.st_mode & 07777;
  } else {
    mode = m_oRules.newFileMode >= 0 ? static_cast<mode_t>(m_oRules.newFileMode) & 07777
                                     : static_cast<mode_t>(0666 & ~CurrentUmask());
  }
  if (::fchmod(m_nDescriptor, mode) == 0) return true;
  SetFailure(EFileReplace::PermissionsFailed, errno);
  return false;
}

EFileReplace CFileReplacement::Commit() {
  if (m_bCommitted) return EFileReplace::AlreadyCommitted;
  if (m_eStatus != EFileReplace::Done) return m_eStatus;
  struct stat held {}, named {};
  if (::fstat(m_nDescriptor, &held) != 0 ||
      ::fstatat(m_nFolder, m_sTempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameFile(held, named)) {
    SetFailure(EFileReplace::WriteFailed, errno);
    return m_eStatus;
  }
  if (::fsync(m_nDescriptor) != 0) {
    SetFailure(EFileReplace::SyncFailed, errno);
    return m_eStatus;
  }
  if (!GiveMode(held)) return m_eStatus;
  if (::renameat(m_nFolder, m_sTempName.c_str(), m_nFolder, m_sLeaf.c_str()) != 0) {
    SetFailure(EFileReplace::RenameFailed, errno);
    return m_eStatus;
  }
  m_bCommitted = true;
  // Makes the rename itself durable; a failure here no longer puts the new content at risk
  // of being half there, so it is not reported.
  ::fsync(m_nFolder);
  return EFileReplace::Done;
}

EFileReplace ReplaceFileContent(const std::wstring& target, const void* data, size_t size,
                                int newFileMode) {
  return ReplaceFileContent(target, data, size, SFileReplaceRules{newFileMode, false, true});
}

EFileReplace ReplaceFileContent(const std::wstring& target, const void* data, size_t size,
                                const SFileReplaceRules& rules) {
  CFileReplacement replacement(target, rules);
  replacement.Write(data, size);
  return replacement.Commit();
}

EFileReplace ReplaceFileWith(const std::wstring& target,
                             const std::function<bool(const std::wstring& temporary)>& write,
                             int newFileMode) {
  return ReplaceFileWith(target, write, SFileReplaceRules{newFileMode, false, true});
}

EFileReplace ReplaceFileWith(const std::wstring& target,
                             const std::function<bool(const std::wstring& temporary)>& write,
                             const SFileReplaceRules& rules) {
  CFileReplacement replacement(target, rules);
  if (replacement.Status() != EFileReplace::Done) return replacement.Status();
  if (!write(replacement.TemporaryPath())) replacement.Fail();
  return replacement.Commit();
}

EFileReplace ReplaceFileWithCopy(const std::wstring& target, const std::wstring& source,
                                 int newFileMode) {
  return ReplaceFileWithCopy(target, source, SFileReplaceRules{newFileMode, false, true});
}

EFileReplace ReplaceFileWithCopy(const std::wstring& target, const std::wstring& source,
                                 const SFileReplaceRules& rules) {
  const std::optional<std::string> native = tessel_detail::ToNative(source);
  const int input = native && !native->empty() ? OpenRegularFileDescriptor(*native, O_RDONLY) : -1;
  if (input < 0) return EFileReplace::WriteFailed;
  CFileReplacement replacement(target, rules);
  std::vector<unsigned char> chunk(256 * 1024);
  while (replacement.Status() == EFileReplace::Done) {
    const ssize_t got = ::read(input, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) break;
    if (got < 0 || !replacement.Write(chunk.data(), static_cast<size_t>(got))) replacement.Fail();
  }
  ::close(input);
  return replacement.Commit();
}

}  // namespace NSFile

// The temporary folder and uniquely named files in it. Names come from mkostemps, which draws
// from the kernel's random source and creates the file exclusively, so two processes never get
// the same file.
#include <tessel/File.h>

#include <tessel/SystemPath.h>

#include "NativePath_p.h"
#include "TempFiles_p.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

int tessel_detail::CreateUniqueFile(const std::wstring& folder, const std::wstring& prefix,
                                    const std::wstring& suffix, std::wstring& path) {
  const std::wstring folderToUse = folder.empty() ? NSFile::CFileBinary::GetTempPath() : folder;
  std::string suffixBytes, name;
  // Both conversions are checked before anything is created. No system call has failed at this
  // point, so errno is set by hand.
  if (!NSFile::ToNativePath(suffix, suffixBytes) ||
      !NSFile::ToNativePath(NSSystemPath::Combine(folderToUse, prefix + L"XXXXXX"), name)) {
    path.clear();
    errno = EINVAL;
    return -1;
  }
  name += suffixBytes;
  // mkostemps overwrites the six X's inside name, and finds them by the length of the suffix in
  // bytes, not in wide characters: for ".tmp" it skips the last 4 bytes.
  const int fd = ::mkostemps(name.data(), static_cast<int>(suffixBytes.size()), O_CLOEXEC);
  path = fd >= 0 ? NSStringExt::Utf8ToWide(name) : std::wstring();
  return fd;
}

int tessel_detail::CreateUniqueFileAt(int folder, const std::string& prefix, std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr int kTries = 100;  // as mkostemps, a name taken by chance is drawn again
  for (int attempt = 0; attempt < kTries; ++attempt) {
    unsigned char random[6];
    // A failed or short draw ends the attempts, so bytes that were not filled never reach a name.
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) break;
    name = prefix;
    // sizeof counts the closing zero, so one is taken off to leave 62 letters; a byte of 200 gives
    // index 14, which is 'o'.
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    const int fd = ::openat(folder, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Only a taken name is worth another draw; other errors, such as a missing folder, would just
    // repeat.
    if (errno != EEXIST) break;
  }
  name.clear();
  return -1;
}

namespace NSFile {
namespace {

std::mutex& TempPathMutex() {
  static std::mutex mutex;
  return mutex;
}

// Hands out a reference, so the caller holds TempPathMutex for as long as it uses it.
std::wstring& ConfiguredTempPath() {
  static std::wstring path;
  return path;
}

}  // namespace

std::wstring CFileBinary::GetTempPath() {
  {
    std::lock_guard<std::mutex> lock(TempPathMutex());
    // The copy for the caller is made while the lock is still held. An empty stored path counts as
    // not set, and the choice falls to TMPDIR, then to /tmp.
    if (!ConfiguredTempPath().empty()) return ConfiguredTempPath();
  }
  const char* env = std::getenv("TMPDIR");
  const std::wstring fromEnv = env ? NSStringExt::Utf8ToWide(env) : std::wstring();
  return tessel_detail::WithoutTrailingSeparators(fromEnv.empty() ? L"/tmp" : fromEnv);
}

void CFileBinary::SetTempPath(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(TempPathMutex());
  ConfiguredTempPath() = tessel_detail::WithoutTrailingSeparators(folder);
}

// The empty file stays on disk after its descriptor is closed, which keeps the name taken until
// the caller removes the file.
std::wstring CFileBinary::CreateTempFileWithUniqueName(const std::wstring& folder,
                                                       const std::wstring& prefix) {
  std::wstring path;
  const int fd = tessel_detail::CreateUniqueFile(folder, prefix, std::wstring(), path);
  if (fd < 0) return std::wstring();
  ::close(fd);
  return path;
}

bool CFileBinary::OpenTempFile(std::wstring* path, FILE** file, const wchar_t* mode,
                               const wchar_t* suffix, const wchar_t* folder) {
  // Outputs are cleared before any check, so each failure return leaves a null stream and an empty
  // path.
  if (file) *file = nullptr;
  if (path) path->clear();
  if (!file) return false;
  std::wstring made;
  const int fd =
      tessel_detail::CreateUniqueFile(folder ? folder : L"", std::wstring(), suffix ? suffix : L"", made);
  if (fd < 0) return false;
  // On success the stream owns the descriptor and fclose closes it; only when fdopen fails must
  // the descriptor be closed and the new file removed here.
  FILE* stream = ::fdopen(fd, mode ? NSStringExt::WideToUtf8(mode).c_str() : "wb");
  if (!stream) {
    ::close(fd);
    ::unlink(NSStringExt::WideToUtf8(made).c_str());
    return false;
  }
  *file = stream;
  if (path) *path = made;
  return true;
}

}  // namespace NSFile

#include <tessel/FileAside.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include <tessel/NativePath.h>

namespace NSFile {

namespace {

constexpr int kMostNames = 1000;

// Moves `from` to `to` unless anything (a file, a folder, a link, even a dangling one) is
// there; errno EEXIST when something is.
bool MoveToFreeName(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that rename: look first.
  struct stat info {};
  if (lstat(to.c_str(), &info) == 0 || errno != ENOENT) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool SetAsideUnreadable(const std::wstring& path) {
  std::string from;
  if (!ToNativePath(path, from) || from.empty()) {
    errno = EINVAL;
    return false;
  }
  for (int n = 0; n < kMostNames; ++n) {
    const std::string aside = from + ".unreadable" + (n > 0 ? "." + std::to_string(n) : "");
    if (MoveToFreeName(from, aside)) return true;
    if (errno != EEXIST && errno != ENOTEMPTY && errno != EISDIR) return false;
  }
  return false;
}

}  // namespace NSFile

/*
 * Builds the copy in an anonymous memory file. Both fills run the same steps in order, Begin,
 * Append and Seal, and close the descriptor again if one of them fails, so a copy is either
 * complete and sealed or closed.
 */
#include "PackageCopy.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace NSPaperset {

namespace {

// Closes a descriptor when it goes.
struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

bool CPackageCopy::Begin() {
  Close();
  fd_ = memfd_create("xps-package", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  return fd_ >= 0;
}

bool CPackageCopy::Append(const unsigned char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd_, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    data += written;
    length -= size_t(written);
  }
  return true;
}

bool CPackageCopy::Seal() {
  // Must follow the last Append, since a sealed file refuses writes; F_SEAL_SEAL also fixes the
  // set of seals.
  const int seals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
  return fcntl(fd_, F_ADD_SEALS, seals) == 0 && lseek(fd_, 0, SEEK_SET) == 0;
}

bool CPackageCopy::FillFromFile(const std::string& path) {
  if (!Begin()) return false;
  // Not blocking: a pipe or device named as a package must not hold the caller.
  FdCloser in{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  struct stat info {};
  // Asks the opened descriptor, not the path, so the file checked is the file read.
  bool copied = in.fd >= 0 && fstat(in.fd, &info) == 0 && S_ISREG(info.st_mode);
  std::vector<unsigned char> buffer(copied ? size_t(1) << 20 : 0);
  while (copied) {
    const ssize_t got = read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    copied = Append(buffer.data(), size_t(got));
  }
  if (copied && Seal()) return true;
  Close();
  return false;
}

bool CPackageCopy::FillFromMemory(const unsigned char* data, size_t length) {
  if (Begin() && Append(data, length) && Seal()) return true;
  Close();
  return false;
}

void CPackageCopy::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::string CPackageCopy::Path() const {
  // The name means the opening process's own descriptor, so it works only where fd_ is open under
  // this number.
  return fd_ < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd_);
}

}  // namespace NSPaperset

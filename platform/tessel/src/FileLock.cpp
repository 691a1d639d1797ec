// flock locks belong to the open file description, so the lock ends with the descriptor, also
// when the process dies. The lock file stays: removing it would let a waiter lock a file that
// no longer has the name.
#include <tessel/FileLock.h>

#include "NativePath_p.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>

namespace NSFile {

CFileLock::CFileLock(const std::wstring& path, int waitMs) {
  const std::optional<std::string> native = tessel_detail::ToNative(path);
  if (!native) return;
  m_nDescriptor =
      ::open(native->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  struct stat info {};
  if (m_nDescriptor < 0) return;
  if (::fstat(m_nDescriptor, &info) != 0 || !S_ISREG(info.st_mode)) return;
  constexpr int kPollMs = 10;
  for (int waited = 0;; waited += kPollMs) {
    if (::flock(m_nDescriptor, LOCK_EX | LOCK_NB) == 0) {
      m_bHeld = true;
      return;
    }
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= waitMs) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

CFileLock::~CFileLock() {
  if (m_nDescriptor >= 0) ::close(m_nDescriptor);
}

}  // namespace NSFile

#include "PackageLock_p.h"

#include <tessel/NativePath.h>
#include <win/fileapi.h>

#include <chrono>
#include <thread>

namespace sealkit {

CPackageLock::CPackageLock(const std::wstring& path, EKind kind, int waitMs)
    : m_handle(INVALID_HANDLE_VALUE) {
  // The Windows layer takes C strings: a NUL would end the path early, at another file.
  if (path.empty() || !NSFile::IsWholeNativePath(path)) return;
  const DWORD access = kind == EKind::File ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD share = kind == EKind::File ? FILE_SHARE_READ : 0;
  constexpr int kPollMs = 10;
  for (int waited = 0;; waited += kPollMs) {
    HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      if (KelFileIsNamedBy(handle, path.c_str())) {
        m_handle = handle;
        return;
      }
      CloseHandle(handle);  // replaced meanwhile: the new file of that name is the one to lock
    } else if (GetLastError() != ERROR_SHARING_VIOLATION) {
      return;
    }
    if (waited >= waitMs) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

CPackageLock::~CPackageLock() {
  if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
}

bool CPackageLock::Held() const {
  return m_handle != INVALID_HANDLE_VALUE;
}

bool CPackageLock::Holds(const std::wstring& path) const {
  return Held() && NSFile::IsWholeNativePath(path) &&
         KelFileIsNamedBy(m_handle, path.c_str()) != FALSE;
}

}  // namespace sealkit

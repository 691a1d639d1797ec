#include "docservices/FileLocker.h"

#include <tessel/FileReplace.h>
#include <tessel/NativePath.h>
#include <win/fileapi.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr uint64_t kChunk = 0xA00000;

struct CHandle {
  HANDLE value;
  ~CHandle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
};

uint64_t SizeOf(HANDLE file) {
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return UINT64_MAX;
  return (static_cast<uint64_t>(high) << 32) | low;
}

// Copies the whole source into the target from its start, in chunks of at most 10 MiB, and
// ends the target there. False when a read or a write comes up short.
bool CopyChunks(HANDLE source, HANDLE target) {
  const uint64_t size = SizeOf(source);
  if (size == UINT64_MAX) return false;
  LONG high = 0;
  if (SetFilePointer(target, 0, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS)
    return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(std::max<uint64_t>(size, 1), kChunk)));
  for (uint64_t done = 0; done < size;) {
    const DWORD want = static_cast<DWORD>(std::min<uint64_t>(kChunk, size - done));
    DWORD got = 0, written = 0;
    if (!ReadFile(source, buffer.data(), want, &got, nullptr) || got != want) return false;
    if (!WriteFile(target, buffer.data(), got, &written, nullptr) || written != got) return false;
    done += got;
  }
  // The source must end where its size said: one that grew meanwhile was not read whole.
  DWORD more = 0;
  uint8_t probe = 0;
  if (!ReadFile(source, &probe, 1, &more, nullptr) || more != 0) return false;
  return SetEndOfFile(target) != FALSE;
}

}  // namespace

CFileLocker::CFileLocker(const std::wstring& path) : m_sPath(path), m_hFile(INVALID_HANDLE_VALUE) {}

CFileLocker::~CFileLocker() {
  Unlock();
}

bool CFileLocker::Lock() {
  Unlock();
  // The Windows layer takes C strings: a NUL would end the path early, at another file.
  if (!NSFile::IsWholeNativePath(m_sPath)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  m_hFile = CreateFileW(m_sPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return m_hFile != INVALID_HANDLE_VALUE;
}

bool CFileLocker::Unlock() {
  if (m_hFile != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
  }
  return true;
}

bool CFileLocker::IsLocked() const {
  return m_hFile != INVALID_HANDLE_VALUE;
}

bool CFileLocker::CopyFrom(const std::wstring& file) {
  if (!NSFile::IsWholeNativePath(file)) return false;
  CHandle source{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (source.value == INVALID_HANDLE_VALUE) return false;
  // A path that cannot be locked is not the user's to write now; a missing one is made.
  if (!IsLocked() && !Lock() && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  NSFile::CFileReplacement replacement(m_sPath);
  if (replacement.Status() != NSFile::EFileReplace::Done) return false;
  // The new file is locked from its first byte, so no other program writes it meanwhile.
  CHandle written{CreateFileW(replacement.TemporaryPath().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr)};
  if (written.value == INVALID_HANDLE_VALUE || !CopyChunks(source.value, written.value)) {
    replacement.Fail();
    return false;
  }
  if (IsLocked() && !StillNamesLockedFile()) return false;
  if (replacement.Commit() != NSFile::EFileReplace::Done) return false;
  Unlock();
  m_hFile = written.value;
  written.value = INVALID_HANDLE_VALUE;
  return true;
}

bool CFileLocker::StillNamesLockedFile() const {
  return KelFileIsNamedBy(m_hFile, m_sPath.c_str()) != FALSE;
}

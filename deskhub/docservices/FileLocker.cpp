#include "docservices/FileLocker.h"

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

}  // namespace

CFileLocker::CFileLocker(const std::wstring& path) : m_sPath(path), m_hFile(INVALID_HANDLE_VALUE) {}

CFileLocker::~CFileLocker() {
  Unlock();
}

bool CFileLocker::Lock() {
  Unlock();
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
  CHandle source{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (source.value == INVALID_HANDLE_VALUE) return false;
  if (WriteThroughHandle(source.value)) return true;
  Unlock();
  const bool copied = CopyFileW(file.c_str(), m_sPath.c_str(), FALSE) != FALSE;
  Lock();
  return copied;
}

bool CFileLocker::WriteThroughHandle(void* source) {
  if (m_hFile == INVALID_HANDLE_VALUE) return false;
  const uint64_t size = SizeOf(source);
  if (size == UINT64_MAX) return false;
  LONG high = 0;
  if (SetFilePointer(m_hFile, 0, &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS)
    return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(std::max<uint64_t>(size, 1), kChunk)));
  for (uint64_t done = 0; done < size;) {
    const DWORD want = static_cast<DWORD>(std::min<uint64_t>(kChunk, size - done));
    DWORD got = 0, written = 0;
    if (!ReadFile(source, buffer.data(), want, &got, nullptr) || got != want) return false;
    if (!WriteFile(m_hFile, buffer.data(), got, &written, nullptr) || written != got) return false;
    done += got;
  }
  return SetEndOfFile(m_hFile) != FALSE;
}

#include <win/processenv.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// False when the bytes are not UTF-8.
bool ToWide(const char* text, std::wstring* out) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return false;
  out->assign(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out->data(), n);
  out->pop_back();
  return true;
}

// setenv/getenv are not safe against each other; every access goes through here.
std::mutex& EnvironmentLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// A name or value UTF-8 cannot carry (a lone surrogate) fails the call and leaves the
// variable as it was, rather than set or read another one.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  std::string n, v;
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!KelWideToUtf8(name, &n) || (value && !KelWideToUtf8(value, &v))) return FALSE;
  if (n.empty() || n.find('=') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(EnvironmentLock());
  int rc = value ? setenv(n.c_str(), v.c_str(), 1) : unsetenv(n.c_str());
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

// A value that is not UTF-8 (set by another program) fails the call: an empty text
// would read as a different value.
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  std::string n;
  if (!name) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  if (!KelWideToUtf8(name, &n)) return 0;
  std::wstring value;
  {
    std::lock_guard<std::mutex> guard(EnvironmentLock());
    const char* raw = getenv(n.c_str());
    if (!raw) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return 0;
    }
    if (*raw && !ToWide(raw, &value)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  }
  if (!buffer || value.size() + 1 > size) return static_cast<DWORD>(value.size() + 1);
  std::wmemcpy(buffer, value.c_str(), value.size() + 1);
  return static_cast<DWORD>(value.size());
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  static int executableToken;
  if (moduleName) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(&executableToken);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (module && module != GetModuleHandleW(nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  char raw[4096];
  ssize_t n = readlink("/proc/self/exe", raw, sizeof(raw) - 1);
  if (n < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  raw[n] = '\0';
  // A program path that is not UTF-8 fails, rather than answer an empty path.
  std::wstring path;
  if (!ToWide(raw, &path)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() + 1 > size) {
    std::wmemcpy(fileName, path.c_str(), size - 1);
    fileName[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::wmemcpy(fileName, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (module && module != GetModuleHandleW(nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  char raw[4096];
  const ssize_t n = readlink("/proc/self/exe", raw, sizeof(raw) - 1);
  if (n < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const DWORD length = static_cast<DWORD>(n);
  if (length + 1 > size) {
    std::memcpy(fileName, raw, size - 1);
    fileName[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, raw, length);
  fileName[length] = '\0';
  return length;
}

#include <win/processenv.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::string ToUtf8(LPCWSTR text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

std::wstring ToWide(const char* text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  out.pop_back();
  return out;
}

// setenv/getenv are not safe against each other; every access goes through here.
std::mutex& EnvironmentLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  std::string n = name ? ToUtf8(name) : std::string();
  if (n.empty() || n.find('=') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(EnvironmentLock());
  int rc = value ? setenv(n.c_str(), ToUtf8(value).c_str(), 1) : unsetenv(n.c_str());
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  std::wstring value;
  {
    std::lock_guard<std::mutex> guard(EnvironmentLock());
    const char* raw = name ? getenv(ToUtf8(name).c_str()) : nullptr;
    if (!raw) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return 0;
    }
    value = ToWide(raw);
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
  std::wstring path = ToWide(raw);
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

// Path pieces of NSFile and the program's own location.
#include <tessel/File.h>

#include "NativePath_p.h"

#include <unistd.h>

#include <vector>

namespace NSFile {
namespace {
size_t LastSeparator(const std::wstring& path) {
  return path.find_last_of(L"/\\");
}
}  // namespace

std::wstring GetFileName(const std::wstring& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::wstring::npos ? path : path.substr(sep + 1);
}

std::wstring GetDirectoryName(const std::wstring& path) {
  const size_t sep = LastSeparator(path);
  if (sep == std::wstring::npos) return std::wstring();
  return sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

std::wstring GetFileExtention(const std::wstring& path) {
  const std::wstring name = GetFileName(path);
  const size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

std::wstring GetProcessPath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::wstring();
    if (static_cast<size_t>(n) < buffer.size())
      return NSStringExt::Utf8ToWide(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring GetProcessDirectory() {
  return GetDirectoryName(GetProcessPath());
}

}  // namespace NSFile

std::wstring CorrectPathW(const std::wstring& path) {
  return path;
}

// Path pieces of NSFile, the program's own location and that of loaded code.
#include <tessel/File.h>
#include <tessel/ModuleFolder.h>

#include "NativePath_p.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <vector>

namespace NSFile {
namespace {
// '/' alone: a '\\' is a character of a Linux file name, so "a\\b.docx" names one file.
size_t LastSeparator(const std::wstring& path) {
  return path.rfind(L'/');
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

std::wstring GetModuleDirectory(const void* address) {
  Dl_info info{};
  if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
    return std::wstring();
  const std::wstring path = NSStringExt::Utf8ToWide(info.dli_fname, std::strlen(info.dli_fname));
  if (!path.empty() && path[0] == L'/') return GetDirectoryName(path);
  // The main program is named as it was started, which may be relative to a folder left
  // since; libraries the loader found are named in full.
  return GetFileName(path) == GetFileName(GetProcessPath()) ? GetProcessDirectory()
                                                            : std::wstring();
}

std::wstring GetCarriedPath(const void* address, const std::wstring& installedFromModule,
                            const std::wstring& built, const std::wstring& buildTree) {
  const std::wstring module = GetModuleDirectory(address);
  if (module.empty()) return std::wstring();
  const std::wstring installed = module + L"/" + installedFromModule;
  struct stat info {};
  const std::optional<std::string> native = tessel_detail::ToNative(installed);
  if (native && stat(native->c_str(), &info) == 0) return installed;
  const bool inBuildTree =
      !buildTree.empty() && (module == buildTree || module.rfind(buildTree + L"/", 0) == 0);
  return inBuildTree ? built : std::wstring();
}

}  // namespace NSFile

std::wstring CorrectPathW(const std::wstring& path) {
  return path;
}

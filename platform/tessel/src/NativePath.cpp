#include <tessel/NativePath.h>

#include <tessel/StringExt.h>

namespace NSFile {

bool ToNativePath(const std::wstring& path, std::string& native) {
  native.clear();
  if (path.find(L'\0') != std::wstring::npos) return false;
  native = NSStringExt::WideToUtf8(path);
  // A character the converter could not carry must not become a NUL either.
  if (!IsWholeNativePath(native)) {
    native.clear();
    return false;
  }
  return true;
}

bool IsWholeNativePath(const std::string& path) {
  return path.find('\0') == std::string::npos;
}

bool IsWholeNativePath(const std::wstring& path) {
  return path.find(L'\0') == std::wstring::npos;
}

}  // namespace NSFile

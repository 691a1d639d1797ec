#include <tessel/NativePath.h>

#include <tessel/StringExt.h>

#include <algorithm>
#include <cstdint>

namespace NSFile {
namespace {

// A Unicode scalar value other than NUL: UTF-8 carries it as it is.
bool IsPathCharacter(wchar_t c) {
  const auto value = static_cast<uint32_t>(c);
  return value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

}  // namespace

bool ToNativePath(const std::wstring& path, std::string& native) {
  native.clear();
  if (!IsWholeNativePath(path)) return false;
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
  return std::all_of(path.begin(), path.end(), IsPathCharacter);
}

}  // namespace NSFile

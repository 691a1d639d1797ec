#include "DocumentNames.h"

#include "bridge/LocalFileAccessList.h"

#include <tessel/File.h>

namespace NSDocumentNames {

std::wstring BaseName(const std::wstring& name) {
  const std::wstring base = NSFile::GetFileName(name);
  if (base == L"." || base == L"..") return std::wstring();
  return base;
}

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
  // '/' alone separates: a '\\' in a Linux name is a character, and "pics\\x" lies
  // beside "pics", not in it.
  const std::wstring inner = NormalizeLocalPath(path);
  const std::wstring outer = NormalizeLocalPath(folder);
  if (outer.empty() || inner.size() <= outer.size() + 1) return false;
  return inner.compare(0, outer.size(), outer) == 0 &&
         (outer.back() == L'/' || inner[outer.size()] == L'/');
}

}  // namespace NSDocumentNames

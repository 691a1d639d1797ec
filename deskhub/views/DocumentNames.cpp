#include "DocumentNames.h"

#include <tessel/File.h>
#include <tessel/SystemPath.h>

#include <algorithm>

namespace NSDocumentNames {

std::wstring BaseName(const std::wstring& name) {
  const std::wstring base = NSFile::GetFileName(name);
  if (base == L"." || base == L"..") return std::wstring();
  return base;
}

bool IsInsideFolder(const std::wstring& path, const std::wstring& folder) {
  auto normal = [](const std::wstring& text) {
    std::wstring slashed = text;
    std::replace(slashed.begin(), slashed.end(), L'\\', L'/');
    std::wstring result = NSSystemPath::NormalizePath(slashed);
    while (result.size() > 1 && result.back() == L'/') result.pop_back();
    return result;
  };
  const std::wstring inner = normal(path);
  const std::wstring outer = normal(folder);
  if (outer.empty() || inner.size() <= outer.size() + 1) return false;
  return inner.compare(0, outer.size(), outer) == 0 &&
         (outer.back() == L'/' || inner[outer.size()] == L'/');
}

}  // namespace NSDocumentNames

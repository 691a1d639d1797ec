#include <tessel/FileAside.h>

#include <tessel/File.h>

namespace NSFile {

bool SetAsideUnreadable(const std::wstring& path) {
  for (int n = 0; n < 1000; ++n) {
    std::wstring aside = path + L".unreadable";
    if (n > 0) aside += L"." + std::to_wstring(n);
    if (CFileBinary::Exists(aside)) continue;
    return CFileBinary::Move(path, aside);
  }
  return false;
}

}  // namespace NSFile

#include "LocalFileAccessList.h"

#include <tessel/File.h>
#include <tessel/StringUtils.h>

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void CanonicalizePath(std::wstring& text) {
  // A trailing "/." or "/.." names a folder too; resolve it like one in the middle.
  bool addedSlash = false;
  if (text.size() >= 2 && (text.compare(text.size() - 2, 2, L"/.") == 0 ||
                           (text.size() >= 3 && text.compare(text.size() - 3, 3, L"/..") == 0))) {
    text += L'/';
    addedSlash = true;
  }
  // One pass leaves "/./" behind for "/././"; repeat until none is left.
  while (text.find(L"/./") != std::wstring::npos) NSStringUtils::string_replace(text, L"/./", L"/");
  size_t a;
  while ((a = text.find(L"/../")) != std::wstring::npos) {
    size_t b = a == 0 ? std::wstring::npos : text.rfind(L'/', a - 1);
    // Without a folder before it the "/.." is dropped alone, so the loop still ends.
    if (b == std::wstring::npos) b = a;
    text.erase(b, a - b + 3);
  }
  if (addedSlash && !text.empty() && text.back() == L'/' && text.size() > 1) text.pop_back();
  if (StartsWith(text, L"file:/") && !StartsWith(text, L"file://")) text.replace(0, 6, L"file:///");
}

std::wstring CLocalFileAccessList::NormalizePath(const std::wstring& path) {
  std::wstring p = path;
  NSStringUtils::string_replace(p, L"\\", L"/");
  CanonicalizePath(p);
  if (StartsWith(p, L"file://")) {
    p.erase(0, 7);
    if (StartsWith(p, L"/")) p.erase(0, 1);
  }
  return p;
}

std::wstring CLocalFileAccessList::NormalizeFolder(const std::wstring& path) {
  std::wstring p = NormalizePath(path);
  if (!p.empty() && p.back() == L'/') p.pop_back();
  return p;
}

bool CLocalFileAccessList::FolderRecord::Admits(const std::wstring& directory,
                                                const std::wstring& path) const {
  if (folder.empty() || !StartsWith(directory, folder)) return false;
  if (directory.size() > folder.size() && directory[folder.size()] != L'/') return false;
  if (excludedNames.empty()) return true;
  std::wstring name = NSFile::GetFileName(path);
  for (const std::wstring& excluded : excludedNames)
    if (excluded == name) return false;
  return true;
}

void CLocalFileAccessList::SetFolders(const std::wstring& root, const std::wstring& folder) {
  root_ = NormalizeFolder(root);
  AddFolder(folder);
}

void CLocalFileAccessList::AddFolder(const std::wstring& folder) {
  AddFolderWithExclusions(folder, {});
}

void CLocalFileAccessList::AddFolderWithExclusions(const std::wstring& folder,
                                                   const std::vector<std::wstring>& excludedNames) {
  if (folder.empty()) return;
  folders_.push_back(FolderRecord{NormalizeFolder(folder), excludedNames});
}

void CLocalFileAccessList::AddFile(const std::wstring& path) {
  files_.insert(NormalizePath(path));
}

bool CLocalFileAccessList::IsAllowed(const std::wstring& path) {
  return IsInAllowedFolder(path) || IsFontFile(path);
}

bool CLocalFileAccessList::IsInAllowedFolder(const std::wstring& path) const {
  if (localPage_) return true;
  std::wstring p = NormalizePath(path);
  std::wstring d = NSFile::GetDirectoryName(p);
  for (const FolderRecord& record : folders_)
    if (record.Admits(d, p)) return true;
  return files_.count(p) > 0;
}

bool CLocalFileAccessList::IsFontFile(const std::wstring& path) {
  if (localPage_) return true;
  if (fontFolders_.empty()) LoadFontFolders();
  return fontFolders_.count(NSFile::GetDirectoryName(NormalizePath(path))) > 0;
}

void CLocalFileAccessList::LoadFontFolders() {
  std::vector<uint8_t> bytes;
  if (!NSFile::CFileBinary::ReadAllBytes(root_ + L"/fonts.log", bytes) || bytes.empty()) return;
  std::string text(bytes.begin(), bytes.end());
  size_t start = 0, end;
  // A last line without a line feed does not count.
  while ((end = text.find('\n', start)) != std::string::npos) {
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.size() < 2) continue;
    NSStringUtils::string_replaceA(line, "\\", "/");
    if (line.rfind("VANTOR_FONTS_VERSION_", 0) == 0) continue;
    size_t slash = line.rfind('/');
    if (slash == std::string::npos || slash == 0) continue;
    std::wstring folder = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(line.substr(0, slash));
    if (!folder.empty()) fontFolders_.insert(folder);
  }
}

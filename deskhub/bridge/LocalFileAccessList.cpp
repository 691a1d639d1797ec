#include "LocalFileAccessList.h"

#include <tessel/File.h>

#include <filesystem>

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Split at the last '/' only: a '\\' belongs to the name.
std::wstring DirectoryOf(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// path is entry or lies below it, on a segment boundary.
bool IsAtOrBelow(const std::wstring& path, const std::wstring& entry) {
  if (!StartsWith(path, entry)) return false;
  return path.size() == entry.size() || path[entry.size()] == L'/';
}

// The path a file address names ("file:///C:/a" is "C:/a"), other text as it stands.
std::wstring WithoutFileAddress(const std::wstring& path) {
  std::wstring p = path;
  if (StartsWith(p, L"file:/")) {
    p.erase(0, StartsWith(p, L"file://") ? 7 : 5);
    if (p.size() >= 3 && p[0] == L'/' && p[2] == L':') p.erase(0, 1);
  }
  return p;
}

// Entry names in normal form, without leading or trailing "/"; empty ones dropped.
std::vector<std::wstring> NormalizeNames(const std::vector<std::wstring>& names) {
  std::vector<std::wstring> out;
  for (const std::wstring& name : names) {
    std::wstring normal = NormalizeLocalPath(L"/" + name);
    if (normal.size() > 1) out.push_back(normal.substr(1));
  }
  return out;
}

}  // namespace

std::wstring NormalizeLocalPath(const std::wstring& path) {
  std::wstring root;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == L':' &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'))) {
    root = path.substr(0, 2);
    pos = 2;
  }
  if (pos < path.size() && path[pos] == L'/') root += L'/';
  std::vector<std::wstring> parts;
  while (pos < path.size()) {
    size_t end = path.find(L'/', pos);
    if (end == std::wstring::npos) end = path.size();
    std::wstring part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::wstring out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += L'/';
    out += parts[i];
  }
  return out;
}

std::wstring CLocalFileAccessList::NormalizePath(const std::wstring& path) {
  return NormalizeLocalPath(WithoutFileAddress(path));
}

std::wstring CLocalFileAccessList::NormalizeFolder(const std::wstring& path) {
  std::wstring p = NormalizePath(path);
  if (!p.empty() && p.back() == L'/') p.pop_back();
  return p;
}

std::wstring CLocalFileAccessList::ResolvedPath(const std::wstring& path) {
  const std::wstring normal = NormalizePath(path);
  if (normal.empty()) return normal;
  // The text as given, not its normal form: the file system takes a ".." after a link
  // to the target's parent, which the text alone cannot tell.
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(
      NSFile::CUtf8Converter::GetUtf8StringFromUnicode(WithoutFileAddress(path)), error);
  if (error) return normal;
  return NormalizeLocalPath(NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(resolved.string()));
}

bool CLocalFileAccessList::FolderRecord::Admits(const std::wstring& path) const {
  if (folder.empty() || path.size() <= folder.size() + 1 || !IsAtOrBelow(path, folder))
    return false;
  const std::wstring inside = path.substr(folder.size() + 1);
  for (const std::wstring& excluded : excludedNames)
    if (IsAtOrBelow(inside, excluded)) return false;
  if (onlyNames.empty()) return true;
  for (const std::wstring& name : onlyNames)
    if (IsAtOrBelow(inside, name)) return true;
  return false;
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
  folders_.push_back(FolderRecord{NormalizeFolder(folder), NormalizeNames(excludedNames), {}});
}

void CLocalFileAccessList::AddFolderWithFiles(const std::wstring& folder,
                                              const std::vector<std::wstring>& names) {
  if (folder.empty()) return;
  std::vector<std::wstring> only = NormalizeNames(names);
  // An entry that names nothing would admit the whole folder.
  if (only.empty()) only.push_back(L"/");
  folders_.push_back(FolderRecord{NormalizeFolder(folder), {}, only});
}

void CLocalFileAccessList::AddFile(const std::wstring& path) {
  files_.insert(NormalizePath(path));
}

bool CLocalFileAccessList::IsAllowed(const std::wstring& path) {
  return IsInAllowedFolder(path) || IsFontFile(path);
}

bool CLocalFileAccessList::IsInAllowedFolder(const std::wstring& path) const {
  if (localPage_) return true;
  const std::wstring normal = NormalizePath(path);
  // A file granted by name is granted as it stands, but not under a name whose ".."
  // climbs out of a link to somewhere else.
  if (files_.count(normal)) return ResolvedPath(path) == ResolvedPath(normal);
  if (!IsInAllowedFolderNormal(normal)) return false;
  // A link inside a permitted folder may point anywhere: its target is tested too,
  // against the folders as the file system finds them.
  const std::wstring resolved = ResolvedPath(path);
  if (resolved == normal || files_.count(resolved)) return true;
  for (FolderRecord record : folders_) {
    record.folder = ResolvedPath(record.folder);
    if (record.Admits(resolved)) return true;
  }
  return false;
}

bool CLocalFileAccessList::IsInAllowedFolderNormal(const std::wstring& path) const {
  for (const FolderRecord& record : folders_)
    if (record.Admits(path)) return true;
  return false;
}

bool CLocalFileAccessList::IsFontFile(const std::wstring& path) {
  if (localPage_) return true;
  if (fontFolders_.empty()) LoadFontFolders();
  const std::wstring normal = NormalizePath(path);
  if (!fontFolders_.count(DirectoryOf(normal))) return false;
  // "font folder/link/../name" opens a file beside the link's target.
  return ResolvedPath(path) == ResolvedPath(normal);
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
    // The fonts check writes Linux paths: a '\\' is a character of a folder's name.
    if (line.rfind("VANTOR_FONTS_VERSION_", 0) == 0) continue;
    size_t slash = line.rfind('/');
    if (slash == std::string::npos || slash == 0) continue;
    std::wstring folder = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(line.substr(0, slash));
    if (!folder.empty()) fontFolders_.insert(folder);
  }
}

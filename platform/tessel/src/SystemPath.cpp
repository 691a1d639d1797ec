/*
 * Rewrites path text without asking the file system, so links are not followed and the path need
 * not exist. Normalizing splits the text into parts, resolves them on a stack and joins them again
 * with '/'. The string type picks the rules: narrow strings are handled as archive names, wide
 * ones as Linux paths.
 */
#include <tessel/SystemPath.h>

#include <vector>

namespace NSSystemPath {
namespace {

// Archive entry names may come from Windows tools that separate with '\\' (a format
// matter); in a Linux file path a '\\' is a character of a name.
enum class Form { kArchiveName, kLinuxPath };

template <typename Char>
bool IsSeparator(Char c, Form form) {
  return c == Char('/') || (form == Form::kArchiveName && c == Char('\\'));
}

template <typename Char>
bool IsDriveLetter(Char c) {
  return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
}

template <typename String>
String Normalize(const String& path, Form form) {
  using Char = typename String::value_type;
  const String dot(1, Char('.')), dotDot(2, Char('.'));
  String root;
  size_t pos = 0;
  // "C:\a\..\b" gets the root "C:/" and ends as "C:/b"; "C:a" has no separator after the colon, so
  // it stays "C:a".
  if (form == Form::kArchiveName && path.size() >= 2 && IsDriveLetter(path[0]) &&
      path[1] == Char(':')) {
    root = path.substr(0, 2);
    pos = 2;
  }
  if (pos < path.size() && IsSeparator(path[pos], form)) root += Char('/');

  std::vector<String> parts;
  while (pos < path.size()) {
    while (pos < path.size() && IsSeparator(path[pos], form)) ++pos;
    size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end], form)) ++end;
    const String part = path.substr(pos, end - pos);
    pos = end;
    if (part.empty() || part == dot) continue;
    if (part == dotDot) {
      // A ".." with no part left to remove is dropped, so "../a" becomes "a" and "/../a" becomes
      // "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }

  String out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += Char('/');
    out += parts[i];
  }
  // Without the check on parts, "/" would come out as "//", because the root already holds its
  // separator.
  const bool trailing = !path.empty() && IsSeparator(path.back(), form) && !parts.empty();
  if (trailing) out += Char('/');
  return out;
}

}  // namespace

std::wstring NormalizePath(const std::wstring& path) {
  return Normalize(path, Form::kLinuxPath);
}
std::string NormalizePath(const std::string& path) {
  return Normalize(path, Form::kArchiveName);
}

std::wstring Combine(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  // Both sides are Linux names here (listings, temporary files): only '/' separates.
  std::wstring out = folder;
  while (!out.empty() && out.back() == L'/') out.pop_back();
  // A rooted name still lands below the folder: "/tmp/" and "/a" give "/tmp/a".
  size_t start = 0;
  while (start < name.size() && name[start] == L'/') ++start;
  return out + L'/' + name.substr(start);
}

}  // namespace NSSystemPath

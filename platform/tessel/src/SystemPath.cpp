#include <tessel/SystemPath.h>

#include <vector>

namespace NSSystemPath {
namespace {

template <typename Char>
bool IsSeparator(Char c) {
  return c == Char('/') || c == Char('\\');
}

template <typename Char>
bool IsDriveLetter(Char c) {
  return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
}

template <typename String>
String Normalize(const String& path) {
  using Char = typename String::value_type;
  const String dot(1, Char('.')), dotDot(2, Char('.'));
  String root;
  size_t pos = 0;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == Char(':')) {
    root = path.substr(0, 2);
    pos = 2;
  }
  if (pos < path.size() && IsSeparator(path[pos])) root += Char('/');

  std::vector<String> parts;
  while (pos < path.size()) {
    while (pos < path.size() && IsSeparator(path[pos])) ++pos;
    size_t end = pos;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const String part = path.substr(pos, end - pos);
    pos = end;
    if (part.empty() || part == dot) continue;
    if (part == dotDot) {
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
  const bool trailing = !path.empty() && IsSeparator(path.back()) && !parts.empty();
  if (trailing) out += Char('/');
  return out;
}

}  // namespace

std::wstring NormalizePath(const std::wstring& path) {
  return Normalize(path);
}
std::string NormalizePath(const std::string& path) {
  return Normalize(path);
}

std::wstring Combine(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  // Both sides are Linux names here (listings, temporary files): only '/' separates.
  std::wstring out = folder;
  while (!out.empty() && out.back() == L'/') out.pop_back();
  size_t start = 0;
  while (start < name.size() && name[start] == L'/') ++start;
  return out + L'/' + name.substr(start);
}

}  // namespace NSSystemPath

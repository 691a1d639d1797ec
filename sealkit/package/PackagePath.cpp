/*
 * Turns path text into package names and puts names in order, working on the strings alone. Links
 * on disk are therefore not seen here; the folder on disk checks those itself after ToPackageName
 * has settled the segments.
 */
#include "PackagePath_p.h"

#include <tessel/NativePath.h>
#include <tessel/StringExt.h>

#include <vector>

namespace NSPackagePath {

// `name` is cleared before `path` is read, so the two must not be the same string. It is filled
// only at the end and stays empty on false. For example, "\word\media\..\a.xml" becomes
// "word/a.xml", and "word/../../a.xml" is refused at the second "..".
bool ToPackageName(const std::wstring& path, std::wstring& name) {
  name.clear();
  // Its UTF-8 stand-in would name another part.
  if (!NSFile::IsWholeNativePath(path)) return false;
  std::wstring text = path;
  for (wchar_t& c : text)
    if (c == L'\\') c = L'/';
  if (text.size() >= 2 && text[0] == L'/' && text[1] == L'/') return false;

  std::vector<std::wstring> segments;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(L'/', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring segment = text.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == L".") continue;
    if (segment == L"..") {
      if (segments.empty()) return false;
      segments.pop_back();
      continue;
    }
    // A drive letter would make the joined path leave the package folder.
    if (segments.empty() && segment.size() >= 2 && segment[1] == L':') return false;
    segments.push_back(segment);
  }
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) name += L'/';
    name += segments[i];
  }
  return true;
}

bool IsInFolder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty()) return true;
  if (!StartsWith(path, folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == L'/';
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  // compare shortens the range to the text's end, so a text shorter than the prefix is simply
  // unequal.
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithA(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool OrdinalLess(const std::wstring& a, const std::wstring& b) {
  return NSStringExt::CompareUtf16Ordinal(a, b) < 0;
}

namespace {

bool IsDigit(wchar_t c) {
  return c >= L'0' && c <= L'9';
}

// The digits from `position` on and where they end.
unsigned long long ReadNumber(const std::wstring& text, size_t position, size_t& end) {
  unsigned long long value = 0;
  end = position;
  while (end < text.size() && IsDigit(text[end])) {
    // Stops adding digits after 18 significant ones, so the value cannot overflow, while `end`
    // still moves past the whole number.
    if (value < 100000000000000000ULL) value = value * 10 + static_cast<unsigned>(text[end] - L'0');
    ++end;
  }
  return value;
}

}  // namespace

bool PieceLess(const std::wstring& a, const std::wstring& b) {
  const size_t shorter = std::min(a.size(), b.size());
  if (shorter < 2 || a[0] != b[0]) return OrdinalLess(a, b);
  size_t differ = 0;
  while (differ < shorter && a[differ] == b[differ]) ++differ;
  // Steps back to the start of the number. "[100]" and "[12]" first differ at their third
  // character; reading from there would compare 0 with 2 instead of 100 with 12.
  size_t start = differ;
  while (start > 0 && IsDigit(a[start - 1])) --start;
  size_t endA = 0, endB = 0;
  const unsigned long long numberA = ReadNumber(a, start, endA);
  const unsigned long long numberB = ReadNumber(b, start, endB);
  if (endA < a.size() && a[endA] == L']' && endB < b.size() && b[endB] == L']')
    return numberA < numberB;
  return OrdinalLess(a, b);
}

}  // namespace NSPackagePath

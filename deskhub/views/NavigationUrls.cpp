#include "NavigationUrls.h"

// g++ 12 warns falsely inside std::regex's own templates when sanitizers are on; the
// warning concerns the library's code, not this file's.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/StringUtils.h>

#include "ViewUrl.h"

#include <regex>

namespace NSNavigationUrls {
namespace {

bool KeptInPath(unsigned char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c == '~') return true;
  if (c < '!' || c > '_') return false;
  // '#' and '?' would end the path: a name holding them would address another file.
  return c != '"' && c != '#' && c != '%' && c != '<' && c != '>' && c != '?' && c != '[' &&
         c != '\\' && c != ']' && c != '^';
}

}  // namespace

std::wstring GetUrlBase(const std::wstring& url, bool withScheme) {
  size_t start = url.find(L"//");
  start = start == std::wstring::npos ? 2 : start + 2;
  if (start > url.size()) return std::wstring();
  const size_t slash = url.find(L'/', start);
  if (slash == std::wstring::npos) return std::wstring();
  return withScheme ? url.substr(0, slash) : url.substr(start, slash - start);
}

bool UrlMatchesPattern(const std::wstring& url, const std::wstring& pattern) {
  static const std::wstring kRegex = L"regex:";
  if (pattern.compare(0, kRegex.size(), kRegex) != 0) return url.find(pattern) != std::wstring::npos;
  try {
    return std::regex_search(url, std::wregex(pattern.substr(kRegex.size())));
  } catch (const std::regex_error&) {
    return false;
  }
}

std::wstring ComparableUrl(const std::wstring& url) {
  std::wstring out = NSViewUrl::Normalize(url);
  NSStringUtils::string_replace(out, L" ", L"%20");
  NSStringUtils::string_replace(out, L"\\", L"/");
  return out;
}

std::string PercentEncodePath(const std::wstring& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : NSFile::CUtf8Converter::GetUtf8StringFromUnicode(path)) {
    if (KeptInPath(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace NSNavigationUrls

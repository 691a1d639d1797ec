#include "NavigationUrls.h"

#include <re2/re2.h>

#include <tessel/File.h>
#include <tessel/LocaleFreeText.h>
#include <tessel/StringUtils.h>

#include "ViewUrl.h"

namespace NSNavigationUrls {
namespace {

// Perl syntax without back references and look-around, as the providers write their
// patterns. The engine walks the text once, in time proportional to its length and
// memory independent of it, never recursing per character: the page chooses the
// link, and its length is not limited.
bool RegexFinds(const std::wstring& text, const std::wstring& expression) {
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 regex(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(expression), options);
  return regex.ok() &&
         RE2::PartialMatch(NSFile::CUtf8Converter::GetUtf8StringFromUnicode(text), regex);
}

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
  return RegexFinds(url, pattern.substr(kRegex.size()));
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

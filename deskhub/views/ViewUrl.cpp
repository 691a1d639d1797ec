/*
 * Rewrites and classifies view addresses by plain text search, with no URL parser and no
 * percent-decoding. Rewriting functions work on a copy and return it; the two parsers fill the
 * caller's objects and report success, and on failure leave them untouched. Nothing is kept
 * between calls except constant strings, so no call order is required.
 */
#include "ViewUrl.h"

#include <tessel/StringUtils.h>

#include <cmath>
#include <vector>

namespace NSViewUrl {

namespace {

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  // A text shorter than the prefix compares unequal, so no length check is needed first.
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::wstring::npos;
       at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  // The tail is added even when empty, so the result has at least one part and front() and back()
  // are valid on it. "open|" gives "open" and "".
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

std::wstring ResolveRequestedUrl(const std::wstring& requested,
                                 const std::wstring& externalScheme) {
  std::wstring url = requested;
  NSStringUtils::string_replace(url, L"//?desktop=true", L"/?desktop=true");
  const std::wstring scheme = externalScheme + L":";
  bool listForm = StartsWith(url, L"open|");
  // With an empty scheme name the prefix would be a bare ":", so the name is tested first.
  if (!externalScheme.empty() && StartsWith(url, scheme)) {
    // The scheme's own length, not a fixed count: another scheme name stays intact.
    url.erase(0, StartsWith(url, scheme + L"//") ? scheme.size() + 2 : scheme.size());
    listForm = true;
  }
  // Without the scheme or a leading "open|", a '|' in the address is ordinary text and stays.
  if (!listForm) return url;
  const std::vector<std::wstring> parts = Split(url, L'|');
  if (parts.size() == 1) return parts.front();
  if (parts.front() == L"open") return parts.back();
  return url;
}

bool IsRemote(const std::wstring& url) {
  const std::wstring head = url.substr(0, 10);
  for (const wchar_t* marker : {L"www.", L"http://", L"ftp://", L"https://"})
    if (head.find(marker) != std::wstring::npos) return true;
  return false;
}

bool IsRemoteUrl(const std::wstring& url) {
  for (const wchar_t* marker : {L"www.", L"http://", L"ftp://", L"https://"}) {
    // The first occurrence is the lowest one, so if it lies at 10 or beyond, no later one can
    // qualify.
    size_t at = url.find(marker);
    if (at != std::wstring::npos && at < 10) return true;
  }
  return false;
}

std::wstring WithoutQuery(const std::wstring& url) {
  return url.substr(0, url.find(L'?'));
}

std::wstring AddDesktopParameter(const std::wstring& url) {
  const size_t query = url.find(L'?');
  if (query == std::wstring::npos) return url + L"?desktop=true";
  // The search starts at the '?', so the same text in the path does not count as the parameter.
  if (url.find(L"desktop=true", query) != std::wstring::npos) return url;
  return url + L"&desktop=true";
}

std::wstring Normalize(const std::wstring& source, LoneParent lone) {
  std::wstring url = source;
  NSStringUtils::string_replace(url, L"/./", L"/");
  // One pass: `out` never holds a "/../", so the first one of the whole text always starts
  // where `out` ends, and taking its segment back from `out` resolves it as a fresh search
  // from the start would. Each character enters and leaves `out` at most once.
  std::wstring out;
  out.reserve(url.size());
  size_t at = 0;
  while (at < url.size()) {
    // Needs all four characters, so a trailing "/.." is copied as it stands.
    if (url.compare(at, 4, L"/../") != 0) {
      out += url[at++];
      continue;
    }
    const size_t segment = out.rfind(L'/');
    if (segment == std::wstring::npos && lone == LoneParent::Stop) break;
    // For "/a/b/../c", `out` is "/a/b" here and shrinks to "/a"; copying resumes at "/c", giving
    // "/a/c". With DropHead, "a/../b" becomes "/b".
    out.resize(segment == std::wstring::npos ? 0 : segment);
    at += 3;  // the '/' that ended "/../" stays
  }
  // Adds text only after a Stop break, when the rest begins with the unresolved "/../"; otherwise
  // `at` is already at the end.
  out.append(url, at, std::wstring::npos);
  if (StartsWith(out, L"file:/") && !StartsWith(out, L"file://")) out.replace(0, 6, L"file:///");
  return out;
}

bool ParseCompareUrl(const std::wstring& url, CompareRequest* request) {
  static const std::wstring kPrefix = L"veveveduve://compare/";
  if (!StartsWith(url, kPrefix)) return false;
  const size_t idEnd = url.find(L'/', kPrefix.size());
  if (idEnd == std::wstring::npos) return false;
  const size_t kindEnd = url.find(L'/', idEnd + 1);
  if (kindEnd == std::wstring::npos) return false;
  // Written only once both slashes are found. The path keeps its further slashes: "7/x/a/b" after
  // the prefix gives "7", "x" and "a/b".
  request->viewId = url.substr(kPrefix.size(), idEnd - kPrefix.size());
  request->kind = url.substr(idEnd + 1, kindEnd - idEnd - 1);
  request->path = url.substr(kindEnd + 1);
  return true;
}

double ZoomLevelForScale(double scale) {
  // Each level multiplies the size by 1.2, so 1.2 gives 1 and 1.44 gives 2. The threshold also
  // keeps zero and negative scales away from the logarithm.
  return scale > 1.1 ? std::log(scale) / std::log(1.2) : 0.0;
}

std::wstring QueryValue(const std::wstring& url, const std::wstring& name,
                        const std::wstring& fallback) {
  const size_t query = url.find(L'?');
  if (query == std::wstring::npos) return fallback;
  // `at` stands on a separator, first the '?' and then each '&', so a name matches only as a
  // whole: "id" is not found in "&myid=5".
  for (size_t at = query; at != std::wstring::npos && at < url.size(); at = url.find(L'&', at + 1)) {
    const std::wstring key = name + L"=";
    if (url.compare(at + 1, key.size(), key) == 0) {
      const size_t start = at + 1 + key.size();
      return url.substr(start, url.find(L'&', start) - start);
    }
  }
  return fallback;
}

bool TakeExternalCloudParameter(std::wstring* url, std::wstring* provider) {
  static const std::wstring kKey = L"desktop_editor_cloud_type_external=";
  static const std::wstring kEnd = L"_ext_id";
  const size_t key = url->find(kKey);
  if (key == std::wstring::npos) return false;
  // Searched from behind the key, so an earlier end marker cannot be paired with it.
  const size_t end = url->find(kEnd, key + kKey.size());
  if (end == std::wstring::npos) return false;
  *provider = url->substr(key + kKey.size(), end - key - kKey.size());
  url->erase(key, end + kEnd.size() - key);
  return true;
}

}  // namespace NSViewUrl

#include "CookieStore.h"

#include <cctype>
#include <mutex>
#include <vector>

namespace {

std::mutex& StoreLock() {
  static std::mutex lock;
  return lock;
}

std::vector<CKelCookie>& Cookies() {
  static std::vector<CKelCookie> cookies;
  return cookies;
}

}  // namespace

namespace NSKelCookieStore {

std::string HostOf(const std::string& site) {
  const size_t scheme = site.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  std::string host = site.substr(start, site.find_first_of("/?#\\", start) - start);
  const size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  host = host.substr(0, host.find(':'));
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

bool DomainMatches(const std::string& domain, const std::string& host) {
  std::string d = domain;
  if (!d.empty() && d[0] == '.') d.erase(0, 1);
  for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (d.empty() || host.empty()) return false;
  if (host == d) return true;
  return host.size() > d.size() + 1 && host.compare(host.size() - d.size(), d.size(), d) == 0 &&
         host[host.size() - d.size() - 1] == '.';
}

bool SetCookie(const std::string& url, const CKelCookie& cookie) {
  CKelCookie stored = cookie;
  if (stored.domain.empty()) stored.domain = HostOf(url);
  if (stored.path.empty()) stored.path = "/";
  if (stored.domain.empty() || stored.name.empty()) return false;
  std::lock_guard<std::mutex> guard(StoreLock());
  for (CKelCookie& existing : Cookies()) {
    if (existing.name == stored.name && existing.domain == stored.domain &&
        existing.path == stored.path) {
      existing = stored;
      return true;
    }
  }
  Cookies().push_back(stored);
  return true;
}

void VisitAll(const std::function<bool(const CKelCookie&, int, int)>& visit) {
  std::lock_guard<std::mutex> guard(StoreLock());
  std::vector<CKelCookie>& cookies = Cookies();
  const int total = static_cast<int>(cookies.size());
  std::vector<CKelCookie> kept;
  for (int i = 0; i < total; ++i)
    if (!visit(cookies[i], i, total)) kept.push_back(cookies[i]);
  cookies.swap(kept);
}

void FlushStore() {}

void Clear() {
  std::lock_guard<std::mutex> guard(StoreLock());
  Cookies().clear();
}

}  // namespace NSKelCookieStore

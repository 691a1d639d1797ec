/*
 * Keeps the cookies in one process-wide list in memory, which SetCookie, VisitAll and Clear reach
 * under a single mutex. Name, domain and path together identify a cookie, so setting the same
 * three again replaces the entry in place.
 */
#include "CookieStore.h"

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

// "scheme://host[:port]/..." gives host.
std::string HostOf(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t end = url.find_first_of(":/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

namespace NSKelCookieStore {

bool SetCookie(const std::string& url, const CKelCookie& cookie) {
  CKelCookie stored = cookie;
  if (stored.domain.empty()) stored.domain = HostOf(url);
  if (stored.path.empty()) stored.path = "/";
  // Tested after the defaults are filled in: only a cookie whose URL gives no host either fails
  // for its domain.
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

// A visitor that returns true drops the cookie. The lock is held throughout and is not recursive,
// so `visit` must not call back into this store. The index and total describe the list as it was
// before any removal.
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

// The cookies of one request context's store, and their file. Threads: any; the lock
// guards every member and is never held while calling out.
#pragma once

#include <cef/cef_cookie.h>

#include <mutex>
#include <string>
#include <vector>

namespace cefimpl {

// One stored cookie, texts in UTF-8; expires in seconds since 1970 (0 without one).
struct StoredCookie {
  std::string name, value, domain, path;
  bool secure = false, httponly = false;
  int64_t expires = 0;
};

class CookieStore {
 public:
  // Clock of the expiry checks; tests may replace it.
  static int64_t Now();

  bool SetPath(const std::wstring& folder, bool persistSession);
  bool Set(const std::string& url, const StoredCookie& cookie);
  // The cookies still valid now, in store order.
  std::vector<StoredCookie> Snapshot();
  // Deletes the cookie of that name, domain and path.
  void Remove(const StoredCookie& cookie);
  std::string HeaderFor(const std::string& url);
  bool Flush();

 private:
  void DropExpired();  // lock held

  std::mutex lock_;
  std::vector<StoredCookie> cookies_;
  std::wstring file_;  // empty while in memory only
  bool persistSession_ = false;
};

// The store file's text of cookies and back; lines that do not parse are skipped.
std::string WriteCookieFile(const std::vector<StoredCookie>& cookies);
std::vector<StoredCookie> ReadCookieFile(const std::string& text);

}  // namespace cefimpl

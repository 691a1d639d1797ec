// The cookies of one request context's store, and their file. Threads: any. Locks, in
// this order: the folder registry's, a store's write lock, a store's lock; none is
// held while calling out (completion callbacks run after every lock is released).
#pragma once

#include <cef/cef_cookie.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cefimpl {

// Bounds of a store, as browsers keep them.
constexpr size_t kMaxCookieBytes = 4096;        // name and value together
constexpr size_t kMaxCookieFieldBytes = 1024;   // domain, and path, each
constexpr size_t kMaxCookiesPerDomain = 180;
constexpr size_t kMaxCookies = 3000;
constexpr uint64_t kMaxCookieFileBytes = 64u << 20;  // larger than any file a store writes
// Changes are written once this long after the first unwritten one.
constexpr int64_t kCookieWriteDelayMs = 1000;

// One stored cookie, texts in UTF-8; expires in seconds since 1970 (0 without one).
struct StoredCookie {
  std::string name, value, domain, path;
  bool secure = false, httponly = false;
  int64_t expires = 0;
  uint64_t lastUse = 0;   // set or sent; in memory only
  std::string domainKey;  // what the per-domain bound counts; in memory only
};

class CookieStore : public std::enable_shared_from_this<CookieStore> {
 public:
  ~CookieStore();
  // Clock of the expiry checks; tests may replace it.
  static int64_t Now();
  // The live store that owns folder (the same folder by any name), else a new one
  // over it; null when the folder cannot be made.
  static std::shared_ptr<CookieStore> ForFolder(const std::wstring& folder, bool persistSession);
  // Writes every store with unwritten changes, now (the framework's shutdown).
  static void WriteAllPending();

  // False when the folder cannot be made or another live store owns it.
  bool SetPath(const std::wstring& folder, bool persistSession);
  // False for a cookie without a name or domain, or over the size bounds. The least
  // recently used cookies of its domain, then of the store, make room.
  bool Set(const std::string& url, const StoredCookie& cookie);
  // The cookies still valid now, in store order.
  std::vector<StoredCookie> Snapshot();
  // Deletes the cookie of that name, domain and path.
  void Remove(const StoredCookie& cookie);
  std::string HeaderFor(const std::string& url);
  // Writes unwritten changes: on the framework's FILE thread when it runs (the write
  // of changes already waiting), else now; done runs after the write.
  bool Flush(CefRefPtr<CefCompletionCallback> done);

 private:
  void DropExpired();                         // lock held
  void Insert(StoredCookie cookie);           // lock held
  void ScheduleWrite();                       // lock not held
  bool WriteNow();                            // lock not held

  std::mutex write_lock_;  // one write of the file at a time, in change order
  std::mutex lock_;
  std::vector<StoredCookie> cookies_;
  std::wstring file_;  // empty while in memory only
  std::string folder_key_;
  bool persistSession_ = false;
  uint64_t uses_ = 0;
  uint64_t changes_ = 0, written_ = 0;  // change counts: made, and in the file
  bool write_scheduled_ = false;
  std::vector<CefRefPtr<CefCompletionCallback>> waiting_;  // until the next write
};

// The store file's text of cookies and back; lines that do not parse, or hold a
// cookie over the bounds or an expiry past the year 9999, are skipped, and of more
// than kMaxCookies the last ones are kept.
std::string WriteCookieFile(const std::vector<StoredCookie>& cookies);
std::vector<StoredCookie> ReadCookieFile(const std::string& text);

}  // namespace cefimpl

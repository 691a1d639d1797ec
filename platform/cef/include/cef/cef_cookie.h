// Cookie managers: the global one and one per request context with a storage folder
// of its own. A manager keeps its cookies in memory; once it has a storage folder it
// reads the folder's "Cookies" file and writes it back (mode 0600, replaced as one
// step), so cookies outlive the process. One store owns a folder: managers made over
// a folder a live store owns (by any name) share that store. While the framework
// runs, changes are written once on its FILE thread a second after the first
// unwritten one, and CefShutdown writes what still waits; without it they are
// written at FlushStore and when the store goes. Cookies without an expiry are kept
// in the file only when the path was set with persistSessionCookies. A store keeps
// browsers' bounds: 4096 bytes of name and value, 1024 of domain and of path, 180
// cookies a domain and 3000 in all, the least recently set or sent giving way.
//
// Threads: any; each store takes its own lock, and no visitor or callback is called
// while it is held. Completion callbacks run on the calling thread before the call
// returns, except FlushStore's, which runs once the file is written (on the FILE
// thread when the write was waiting there).
// Failure: a store file that cannot be read counts as empty; one over 64 MiB (larger
// than any a store writes) is left alone and its folder refused; one that cannot be
// written makes FlushStore answer false and keeps the cookies in memory.
#pragma once

#include <cef/cef_base.h>
#include <cef/cef_time.h>

#include <memory>
#include <string>
#include <vector>

namespace cefimpl {
class CookieStore;
}

class CefCompletionCallback : public virtual CefBaseRefCounted {
 public:
  virtual void OnComplete() = 0;
};

// Texts are UTF-8 inside CefString.
struct CefCookie {
  CefString name, value, domain, path;
  bool secure = false;
  bool httponly = false;
  bool has_expires = false;
  cef_time_t expires;
};

class CefCookieVisitor : public virtual CefBaseRefCounted {
 public:
  // One cookie of count (0-based) out of total; deleteCookie set to true deletes it.
  // False stops the visit.
  virtual bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) = 0;
};

// The host of an address or site text ("https://user@Host:8443/p" gives "host"), in
// lower case, without user and port.
std::string CefCookieHostOf(const std::string& url);
// Whether a cookie of domain is sent to host: the domain (a leading '.' dropped, any
// case) is the host itself or a proper dot-suffix of it ("portal.test" serves
// "a.portal.test", not "myportal.test"). Nothing matches an empty domain or host.
bool CefCookieDomainMatches(const std::string& domain, const std::string& host);

class CefCookieManager : public virtual CefBaseRefCounted {
 public:
  // The one manager of the global request context.
  static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);
  // A manager of a store in memory while path is empty, else of the folder's store
  // (shared with the managers already over it). Null when SetStoragePath would fail.
  static CefRefPtr<CefCookieManager> CreateManager(const CefString& path, bool persistSessionCookies,
                                                   CefRefPtr<CefCompletionCallback> callback);

  void SetSupportedSchemes(const std::vector<CefString>& schemes,
                           CefRefPtr<CefCompletionCallback> callback);
  std::vector<CefString> GetSupportedSchemes() const;

  // Keeps the store in the folder path (made when missing): the cookies already there
  // join those in memory (a cookie in memory wins). An empty path goes back to memory
  // only; the same folder again changes nothing. False when the folder cannot be made
  // or its file is over 64 MiB, or another live store owns it.
  bool SetStoragePath(const CefString& path, bool persistSessionCookies,
                      CefRefPtr<CefCompletionCallback> callback);
  // Stores the cookie for the address: an empty domain becomes the address's host, an
  // empty path "/". A cookie of the same name, domain and path is replaced. False for
  // an address without a host, a cookie without a name or one over the bounds above.
  bool SetCookie(const CefString& url, const CefCookie& cookie,
                 CefRefPtr<CefCompletionCallback> callback);
  // Every cookie in store order; expired cookies are dropped first.
  bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor);
  // The cookies a request to url carries (domain, path and the secure flag match), as
  // the "Cookie" header's value; empty when none.
  CefString GetCookieHeader(const CefString& url);
  // Writes the changes not yet in the store file, when a storage folder is set: the
  // write already waiting on the FILE thread, else now. False when a write made now
  // failed.
  bool FlushStore(CefRefPtr<CefCompletionCallback> callback);

  explicit CefCookieManager(std::shared_ptr<cefimpl::CookieStore> store);

 private:
  std::shared_ptr<cefimpl::CookieStore> store_;
};

/*
 * Adapts the framework's global cookie manager to CKelCookie, so that callers need none of its
 * cookie types. Cookies are converted on the way in and out, and a visit wraps the caller's
 * function in a framework visitor. Nothing is cached here: each store operation asks for the
 * global manager anew.
 */
#include "CookieStore.h"

#include <cef/cef_cookie.h>

#include <cctype>

namespace {

CefRefPtr<CefCookieManager> Global() {
  return CefCookieManager::GetGlobalManager(nullptr);
}

CefCookie ToCef(const CKelCookie& cookie) {
  CefCookie c;
  c.name = cookie.name;
  c.value = cookie.value;
  c.domain = cookie.domain;
  c.path = cookie.path;
  c.secure = cookie.secure;
  c.httponly = cookie.httponly;
  c.has_expires = cookie.hasExpires;
  // Only the date is carried over; the time of day keeps the default of CefCookie.
  c.expires.year = cookie.expiresYear;
  c.expires.month = cookie.expiresMonth;
  c.expires.day_of_month = cookie.expiresDay;
  return c;
}

CKelCookie FromCef(const CefCookie& cookie) {
  CKelCookie c;
  c.name = cookie.name.ToString();
  c.value = cookie.value.ToString();
  c.domain = cookie.domain.ToString();
  c.path = cookie.path.ToString();
  c.secure = cookie.secure;
  c.httponly = cookie.httponly;
  c.hasExpires = cookie.has_expires;
  c.expiresYear = cookie.expires.year;
  c.expiresMonth = cookie.expires.month;
  c.expiresDay = cookie.expires.day_of_month;
  return c;
}

class Visitor : public CefCookieVisitor {
 public:
  explicit Visitor(const std::function<bool(const CKelCookie&, int, int)>& visit) : visit_(visit) {}
  bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) override {
    // The function's answer decides the deletion alone; the visit goes on either way.
    deleteCookie = visit_(FromCef(cookie), count, total);
    return true;
  }

 private:
  // Refers to the caller's function without copying it, so it is valid only while that function
  // lives.
  const std::function<bool(const CKelCookie&, int, int)>& visit_;
};

}  // namespace

namespace NSKelCookieStore {

std::string HostOf(const std::string& site) {
  return CefCookieHostOf(site);
}

bool DomainMatches(const std::string& domain, const std::string& host) {
  return CefCookieDomainMatches(domain, host);
}

bool SetCookie(const std::string& url, const CKelCookie& cookie) {
  // With no completion callback, the returned bool is the only result a caller gets.
  return Global()->SetCookie(url, ToCef(cookie), nullptr);
}

void VisitAll(const std::function<bool(const CKelCookie&, int, int)>& visit) {
  Global()->VisitAllCookies(new Visitor(visit));
}

bool SetStoragePath(const std::wstring& folder) {
  return Global()->SetStoragePath(folder, true, nullptr);
}

void FlushStore() {
  Global()->FlushStore(nullptr);
}

void Clear() {
  // Answering true for each cookie has it deleted.
  VisitAll([](const CKelCookie&, int, int) { return true; });
}

}  // namespace NSKelCookieStore

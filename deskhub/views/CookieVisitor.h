// Questions to the browser's cookie store: is a site's cookie present (and its value),
// which of several portals hold the login cookie, and the deletion of every cookie of
// a site (portal logout).
//
// A visitor is counted: the starter makes it, hands it to VisitCookiesOnIoThread and
// keeps no reference. The visit runs on the browser's IO thread; the answer goes to
// the callback when the last reference is dropped after the visit, on that thread.
//
// Threads: made on any thread; visits and reports on the browser's IO thread.
#pragma once

#include <cef/cef_base.h>

#include "CookieStore.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Where cookie operations report. Called on the browser's IO thread.
class CCookieFoundCallback {
 public:
  virtual ~CCookieFoundCallback() = default;
  virtual void OnFoundCookie(bool found, const std::string& value) = 0;
  virtual void OnSetCookie() = 0;
  virtual void OnDeleteCookie(bool deletedAny) = 0;
  virtual void OnFoundCookies(const std::map<std::string, std::string>& values) = 0;
};

class CCefCookieVisitor : public virtual CefBaseRefCounted {
 public:
  // The callback is owned by the visitor and may be null (the visit then only flushes).
  explicit CCefCookieVisitor(std::unique_ptr<CCookieFoundCallback> callback);
  // Reports to the callback (see the mode of the members below).
  ~CCefCookieVisitor() override;

  // Look-up: the site text (an address or a bare host) whose host the cookie's domain
  // must serve (NSKelCookieStore::DomainMatches), and the cookie name. Authorisation
  // check: the cookie name and the addresses. Delete: the site text and the delete
  // mode. An empty site matches no cookie.
  std::string m_sDomain;
  std::string m_sCookieName;
  std::vector<std::string> m_arDomains;
  // Authorisation check: addresses the asker may not see, answered with an empty value.
  std::vector<std::string> m_arHiddenDomains;
  bool m_bIsDelete = false;

  // Matches one cookie; always answers true (go on). deleteCookie is set for a
  // cookie that delete mode removes.
  bool Visit(const CKelCookie& cookie, int count, int total, bool& deleteCookie);

 private:
  std::unique_ptr<CCookieFoundCallback> m_pCallback;
  std::map<std::string, std::string> m_mapFound;
  std::map<std::string, std::string> m_mapDomains;
  bool m_bIsDeleted = false;
};

// Runs the visit on the browser's IO thread (posted there from any other thread, or
// run at once when the framework has no IO thread).
void VisitCookiesOnIoThread(CefRefPtr<CCefCookieVisitor> visitor);

// The site text a logout deletes by: the address in UTF-8 without its "https://" or
// "http://", its query, one trailing '/', its port (from a ':' followed by a digit)
// and a "/products/files" ending (any case).
std::string LogoutSiteText(const std::wstring& address);

// What the core asks of the framework's global cookie manager: set a cookie for an
// address, visit every cookie (deleting some), keep the store in a folder, flush it
// there.
//
// Any thread; the framework's store takes its own lock and calls no visitor under it.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// One cookie; texts are UTF-8.
struct CKelCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool secure = false;
  bool httponly = false;
  bool hasExpires = false;
  int expiresYear = 0;  // with month and day, enough for the dates the core sets
  int expiresMonth = 0;
  int expiresDay = 0;
};

namespace NSKelCookieStore {

// Stores the cookie for the address: an empty domain becomes the address's host, an
// empty path "/". A cookie of the same name, domain and path is replaced. False for
// an address without a host or a cookie without a name.
bool SetCookie(const std::string& url, const CKelCookie& cookie);
// Calls visit for every cookie in store order; a cookie for which it answers true is
// deleted. visit gets the cookie, its index and the count.
void VisitAll(const std::function<bool(const CKelCookie&, int, int)>& visit);
// Keeps the store (session cookies too) in folder: what is there joins the store,
// and changes are written back once shortly after they are made (a flush waits for
// that write). False when the folder cannot be made or is another store's.
bool SetStoragePath(const std::wstring& folder);
// Has the store's unwritten changes written to its folder; nothing while it has none.
void FlushStore();
// The host of an address or site text ("https://user@Host:8443/p" gives "host"), in
// lower case, without user and port.
std::string HostOf(const std::string& site);
// Whether a cookie of domain is sent to host: the domain (a leading '.' dropped, any
// case) is the host itself or a proper dot-suffix of it ("portal.test" serves
// "a.portal.test", not "myportal.test"). Nothing matches an empty domain or host.
bool DomainMatches(const std::string& domain, const std::string& host);
// Empties the store (tests).
void Clear();

}  // namespace NSKelCookieStore

/*
 * Puts the public cookie interface on top of a CookieStore, which holds the cookies and does the
 * file work. Cookies are converted between the public and the stored form on the way in and out.
 * Callbacks run on the caller's thread before the method returns, except in FlushStore, which
 * hands its callback to the store.
 */
#include <cef/cef_cookie.h>

#include "cookie_store_p.h"
#include "request_context_p.h"

#include <mutex>

namespace {

struct CookieSchemes {
  std::mutex lock;
  std::vector<CefString> schemes;
};

// One list for the whole process: schemes set through one manager show up in all others.
CookieSchemes& Schemes() {
  static CookieSchemes* schemes = new CookieSchemes;
  return *schemes;
}

void Complete(CefRefPtr<CefCompletionCallback> callback) {
  if (callback) callback->OnComplete();
}

cefimpl::StoredCookie Stored(const CefCookie& cookie) {
  cefimpl::StoredCookie stored;
  stored.name = cookie.name.ToString();
  stored.value = cookie.value.ToString();
  stored.domain = cookie.domain.ToString();
  stored.path = cookie.path.ToString();
  stored.secure = cookie.secure;
  stored.httponly = cookie.httponly;
  // An expiry of 0 marks a session cookie, which the store writes to its file only when told to
  // persist those. Public turns 0 back into has_expires false.
  stored.expires = cookie.has_expires ? cef_time_to_timet(cookie.expires) : 0;
  return stored;
}

CefCookie Public(const cefimpl::StoredCookie& stored) {
  CefCookie cookie;
  cookie.name = stored.name;
  cookie.value = stored.value;
  cookie.domain = stored.domain;
  cookie.path = stored.path;
  cookie.secure = stored.secure;
  cookie.httponly = stored.httponly;
  cookie.has_expires = stored.expires != 0;
  cookie.expires = cef_time_from_timet(stored.expires);
  return cookie;
}

}  // namespace

CefCookieManager::CefCookieManager(std::shared_ptr<cefimpl::CookieStore> store)
    : store_(std::move(store)) {}

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(
    CefRefPtr<CefCompletionCallback> callback) {
  CefRefPtr<CefCookieManager> manager = cefimpl::GlobalCookieManager();
  Complete(callback);
  return manager;
}

CefRefPtr<CefCookieManager> CefCookieManager::CreateManager(
    const CefString& path, bool persistSessionCookies, CefRefPtr<CefCompletionCallback> callback) {
  // An empty path gives a private store in memory. For a folder that a live store already owns,
  // ForFolder returns that store, so both managers share cookies and the first persist setting
  // stays.
  std::shared_ptr<cefimpl::CookieStore> store =
      path.empty() ? std::make_shared<cefimpl::CookieStore>()
                   : cefimpl::CookieStore::ForFolder(path.ToWString(), persistSessionCookies);
  if (!store) return nullptr;
  Complete(callback);
  return new CefCookieManager(store);
}

void CefCookieManager::SetSupportedSchemes(const std::vector<CefString>& schemes,
                                           CefRefPtr<CefCompletionCallback> callback) {
  {
    // Released before the callback, which may call GetSupportedSchemes and would deadlock on this
    // lock.
    std::lock_guard<std::mutex> guard(Schemes().lock);
    Schemes().schemes = schemes;
  }
  Complete(callback);
}

std::vector<CefString> CefCookieManager::GetSupportedSchemes() const {
  std::lock_guard<std::mutex> guard(Schemes().lock);
  return Schemes().schemes;
}

// The callback completes on failure too; only the result tells that the folder could not be used.
bool CefCookieManager::SetStoragePath(const CefString& path, bool persistSessionCookies,
                                      CefRefPtr<CefCompletionCallback> callback) {
  const bool done = store_->SetPath(path.ToWString(), persistSessionCookies);
  Complete(callback);
  return done;
}

// Completion means the cookie is in memory; the file is written later.
bool CefCookieManager::SetCookie(const CefString& url, const CefCookie& cookie,
                                 CefRefPtr<CefCompletionCallback> callback) {
  const bool done = store_->Set(url.ToString(), Stored(cookie));
  Complete(callback);
  return done;
}

bool CefCookieManager::VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) {
  if (!visitor) return false;
  // Visiting a snapshot leaves the store unlocked, so the visitor may call back into this manager.
  // Index and total stay fixed: with three cookies, removing the first still gives 1 of 3 next.
  const std::vector<cefimpl::StoredCookie> cookies = store_->Snapshot();
  const int total = static_cast<int>(cookies.size());
  for (int i = 0; i < total; ++i) {
    bool remove = false;
    const bool more = visitor->Visit(Public(cookies[i]), i, total, remove);
    // Comes before the stop test, so a visitor can delete a cookie and end the visit in one call.
    if (remove) store_->Remove(cookies[i]);
    if (!more) break;
  }
  return true;
}

// Also marks the matching cookies as recently used, which affects which ones the store drops when
// full.
CefString CefCookieManager::GetCookieHeader(const CefString& url) {
  return store_->HeaderFor(url.ToString());
}

// If a write is already scheduled, true only means the callback was queued for it; otherwise the
// write happens now and the result is its outcome.
bool CefCookieManager::FlushStore(CefRefPtr<CefCompletionCallback> callback) {
  return store_->Flush(callback);
}

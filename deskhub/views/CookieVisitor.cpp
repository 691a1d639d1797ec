#include "CookieVisitor.h"

#include <cef/cef_thread_rules.h>

#include <cef/cef_task.h>
#include <tessel/NoMemory.h>

CCefCookieVisitor::CCefCookieVisitor(std::unique_ptr<CCookieFoundCallback> callback)
    : m_pCallback(std::move(callback)) {}

// The answer goes out as the visit ends; a destructor lets nothing out, so an answer that
// memory cannot carry is dropped.
CCefCookieVisitor::~CCefCookieVisitor() {
  NSNoMemory::OrNothing([&] {
    const bool authCheck = !m_arDomains.empty() || !m_arHiddenDomains.empty();
    if (m_pCallback) {
      if (m_bIsDelete) {
        m_pCallback->OnDeleteCookie(m_bIsDeleted);
      } else if (authCheck) {
        for (const std::string& address : m_arDomains) m_mapDomains.emplace(address, std::string());
        for (const std::string& address : m_arHiddenDomains) m_mapDomains[address] = std::string();
        m_pCallback->OnFoundCookies(m_mapDomains);
      } else {
        auto found = m_mapFound.find(m_sCookieName);
        if (found != m_mapFound.end())
          m_pCallback->OnFoundCookie(true, found->second);
        else
          m_pCallback->OnFoundCookie(false, std::string());
      }
    }
    if (!authCheck) NSKelCookieStore::FlushStore();
  });
}

bool CCefCookieVisitor::Visit(const CKelCookie& cookie, int, int, bool& deleteCookie) {
  KEL_CHECK_THREAD(TID_IO);
  if (!m_arDomains.empty() || !m_arHiddenDomains.empty()) {
    if (cookie.name != m_sCookieName) return true;
    for (const std::string& address : m_arDomains) {
      if (!NSKelCookieStore::DomainMatches(cookie.domain, NSKelCookieStore::HostOf(address)))
        continue;
      m_mapDomains.emplace(address, cookie.value);  // an earlier value stays
      m_mapFound.emplace(cookie.name, cookie.value);
    }
    return true;
  }
  if (!NSKelCookieStore::DomainMatches(cookie.domain, NSKelCookieStore::HostOf(m_sDomain)))
    return true;
  m_mapFound.emplace(cookie.name, cookie.value);
  if (m_bIsDelete) {
    deleteCookie = true;
    m_bIsDeleted = true;
  }
  return true;
}

void VisitCookiesOnIoThread(CefRefPtr<CCefCookieVisitor> visitor) {
  if (!visitor) return;
  if (!CefThreadRuleHolds(TID_IO)) {
    // The task takes the only reference and hands it on when it runs, so that the
    // visitor's report (made when it goes) comes on the IO thread, and not on
    // whichever thread happens to let go of it last.
    CefPostTask(TID_IO, CefCreateClosureTask([visitor = std::move(visitor)]() mutable {
                  VisitCookiesOnIoThread(std::move(visitor));
                }));
    return;
  }
  NSKelCookieStore::VisitAll([&](const CKelCookie& cookie, int count, int total) {
    bool deleteCookie = false;
    visitor->Visit(cookie, count, total, deleteCookie);
    return deleteCookie;
  });
}

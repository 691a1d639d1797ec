// Cookies for pages: the setter behind "set_cookie", and the answers of cookie
// operations sent to the page of the view that asked.
//
// Threads: made on any thread; runs and reports on the browser's IO thread.
#pragma once

#include <cef/cef_base.h>

#include "CookieVisitor.h"

#include <memory>
#include <string>

class CCefView_Private;

// Sets one cookie on the browser's IO thread, then tells its callback (whether or not
// the store took the cookie). Counted; the starter hands it to Run and keeps no
// reference. Texts are UTF-8.
class CCefCookieSetter : public virtual CefBaseRefCounted {
 public:
  // The callback is owned by the setter and may be null.
  explicit CCefCookieSetter(std::unique_ptr<CCookieFoundCallback> callback);
  // Flushes the store.
  ~CCefCookieSetter() override;

  // Cuts url, domain and path before their first '?'.
  void Trim();
  // On the IO thread: sets the cookie (no expiry before 11 April 2200) and tells the
  // callback; from any other thread it posts itself there.
  void Run();

  std::string m_sUrl;
  std::string m_sDomain;
  std::string m_sPath;
  std::string m_sName;
  std::string m_sValue;

 private:
  std::unique_ptr<CCookieFoundCallback> m_pCallback;
};

// Sends the answers to the renderer of the view's browser ("on_is_cookie_present",
// "on_set_cookie", "on_check_auth"); dropped when the view has no browser any more.
// Keeps one reference of the view's private part.
class CPageCookieAnswers : public CCookieFoundCallback {
 public:
  explicit CPageCookieAnswers(CCefView_Private* view);
  ~CPageCookieAnswers() override;
  CPageCookieAnswers(const CPageCookieAnswers&) = delete;
  CPageCookieAnswers& operator=(const CPageCookieAnswers&) = delete;

  void OnFoundCookie(bool found, const std::string& value) override;
  void OnSetCookie() override;
  void OnDeleteCookie(bool deletedAny) override;
  void OnFoundCookies(const std::map<std::string, std::string>& values) override;

 private:
  CefRefPtr<CCefView_Private> m_pView;
};

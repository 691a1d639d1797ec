/*
 * Sets a cookie through NSKelCookieStore and sends the outcome of cookie operations to a page as
 * process messages. A setter is filled through its public fields, optionally trimmed, then run;
 * its callback hears once the store call has returned, whatever that call answered.
 * CPageCookieAnswers is such a callback: it turns each answer except a deletion into one message
 * to its view.
 */
#include "CookieSetter.h"

#include <cef/cef_thread_rules.h>

#include "CefView_p.h"

#include <cef/cef_task.h>

CCefCookieSetter::CCefCookieSetter(std::unique_ptr<CCookieFoundCallback> callback)
    : m_pCallback(std::move(callback)) {}

CCefCookieSetter::~CCefCookieSetter() {
  NSKelCookieStore::FlushStore();
}

void CCefCookieSetter::Trim() {
  for (std::string* text : {&m_sUrl, &m_sDomain, &m_sPath})
    *text = text->substr(0, text->find('?'));
}

void CCefCookieSetter::Run() {
  // Holds a reference across the thread change: the posted task carries it, so the setter lives
  // until the cookie is set.
  CefRefPtr<CCefCookieSetter> self(this);
  // If the post fails, the cookie is set right here on the calling thread.
  if (!CefCurrentlyOn(TID_IO) &&
      CefPostTask(TID_IO, CefCreateClosureTask([self]() { self->Run(); })))
    return;
  CKelCookie cookie;
  cookie.name = m_sName;
  cookie.value = m_sValue;
  cookie.domain = m_sDomain;
  cookie.path = m_sPath;
  cookie.hasExpires = true;
  cookie.expiresYear = 2200;
  cookie.expiresMonth = 4;
  cookie.expiresDay = 11;
  NSKelCookieStore::SetCookie(m_sUrl, cookie);
  if (m_pCallback) m_pCallback->OnSetCookie();
}

CPageCookieAnswers::CPageCookieAnswers(CCefView_Private* view) : m_pView(view) {}

CPageCookieAnswers::~CPageCookieAnswers() = default;

void CPageCookieAnswers::OnFoundCookie(bool found, const std::string& value) {
  KEL_CHECK_THREAD(TID_IO);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("on_is_cookie_present");
  message->GetArgumentList()->SetBool(0, found);
  message->GetArgumentList()->SetString(1, value);
  if (m_pView) m_pView->SendToPage(message);
}

void CPageCookieAnswers::OnSetCookie() {
  KEL_CHECK_THREAD(TID_IO);
  if (m_pView) m_pView->SendToPage(CefProcessMessage::Create("on_set_cookie"));
}

void CPageCookieAnswers::OnDeleteCookie(bool) {}

void CPageCookieAnswers::OnFoundCookies(const std::map<std::string, std::string>& values) {
  KEL_CHECK_THREAD(TID_IO);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("on_check_auth");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetInt(0, static_cast<int>(values.size()));
  // Slot 0 holds the number of entries and the pairs follow flat: two entries give 2, then key,
  // value, key, value in slots 1 to 4.
  size_t index = 1;
  for (const auto& entry : values) {
    args->SetString(index++, entry.first);
    args->SetString(index++, entry.second);
  }
  if (m_pView) m_pView->SendToPage(message);
}

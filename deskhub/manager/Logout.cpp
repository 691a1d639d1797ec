// Portal logout: every cookie of the portal's site goes, and the host hears of it.
#include <deskhub/ApplicationManager.h>

#include <deskhub/MenuEvents.h>

#include "ApplicationManager_p.h"
#include "views/CookieVisitor.h"

#include <tessel/File.h>
#include <tessel/NoMemory.h>

#include <cwchar>

namespace {

// Logging out of our own cloud is the cloud's business, not the cookies'.
constexpr wchar_t kOwnCloudDomain[] = L"https://cloud.kelworkbench.com";

// Turns the end of the cookie deletion into a CookiesDeleted event for the host. The visitor's
// other callbacks have nothing to add to a logout.
class CLogoutAnswer : public CCookieFoundCallback {
 public:
  explicit CLogoutAnswer(CKelApplicationManager* manager) : m_pManager(manager) {}
  void OnFoundCookie(bool, const std::string&) override {}
  void OnSetCookie() override {}
  void OnFoundCookies(const std::map<std::string, std::string>&) override {}
  void OnDeleteCookie(bool) override {
    // The listener is looked up when the answer comes, not when the logout began; without one, no
    // event is made.
    NSEditorApi::CKelCefMenuEventListener* listener = m_pManager->GetEventListener();
    if (listener)
      listener->OnEvent(
          new NSEditorApi::CKelCefMenuEvent(NSEditorApi::MenuEventType::CookiesDeleted));
  }

 private:
  CKelApplicationManager* m_pManager;
};

// The suffix must be given in lower case: capitals A to Z are folded in the text alone.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string LogoutSiteText(const std::wstring& address) {
  std::string site = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(address);
  if (site.compare(0, 8, "https://") == 0)
    site.erase(0, 8);
  else if (site.compare(0, 7, "http://") == 0)
    site.erase(0, 7);
  // Without a '?' find gives npos, and substr then keeps the whole text.
  site = site.substr(0, site.find('?'));
  if (!site.empty() && site.back() == '/') site.pop_back();
  for (size_t colon = site.find(':'); colon != std::string::npos;
       colon = site.find(':', colon + 1)) {
    if (colon + 1 < site.size() && site[colon + 1] >= '0' && site[colon + 1] <= '9') {
      // The first colon with a digit after it is taken as the start of a port, and the cut runs to
      // the end of the text, so a path behind the port goes too: "host:8443/x" becomes "host".
      site.erase(colon);
      break;
    }
  }
  // 15 is the length of the suffix. The query and the closing slash must be gone by now, or the
  // text would not end with it: "host/Products/Files/?a=1" has become "host/Products/Files" and
  // ends as "host".
  if (EndsWithNoCase(site, "/products/files")) site.erase(site.size() - 15);
  return site;
}

void CKelApplicationManager::Logout(std::wstring address) {
  // This is a prefix test, so any page under that address returns here too; a shorter address
  // simply compares unequal.
  if (address.compare(0, std::wcslen(kOwnCloudDomain), kOwnCloudDomain) == 0) return;
  NSNoMemory::OrNothing([&] {
    CefRefPtr<CCefCookieVisitor> visitor =
        new CCefCookieVisitor(std::make_unique<CLogoutAnswer>(this));
    visitor->m_bIsDelete = true;
    visitor->m_sDomain = LogoutSiteText(address);
    // The visitor is filled in before it is handed over, since from here on the IO thread may read
    // it.
    VisitCookiesOnIoThread(std::move(visitor));
  });
}

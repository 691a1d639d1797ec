// Setting the crypto mode: the mode's password, the key file, the persisted setting and
// the pages' notice.
#include <deskhub/ApplicationManager.h>

#include "ApplicationManager_p.h"
#include "views/CefView_p.h"

#include "docservices/CryptoModeKeyFile.h"

void CKelApplicationManager::SetCryptoMode(const std::string& password, const int mode) {
  CKelApplicationManager_Private* p = m_pInternal;
  auto found = p->m_mapCrypto.find(mode);
  // An empty password never replaces a stored one.
  if (mode > 0 && !password.empty() && found != p->m_mapCrypto.end())
    found->second.password = password;
  p->m_nCurrentCryptoMode = mode;
  std::map<int, CCryptoModeKeyRecord> records;
  for (const auto& entry : p->m_mapCrypto)
    records[entry.first] =
        CCryptoModeKeyRecord{entry.first, entry.second.password, entry.second.pluginId};
  if (p->m_bKeychainReported)
    WriteCryptoModeFile(std::string(p->m_protectedKey.begin(), p->m_protectedKey.end()),
                        std::string(p->m_plainKey.begin(), p->m_plainKey.end()), records,
                        m_oSettings.cookiesPath + L"/user.data");
  p->SetCommandLineParameter("--crypto-mode", std::to_string(mode));
  p->SaveUserSettings();
  p->CallInAllWindows(L"if (window.onChangeCryptoMode) { window.onChangeCryptoMode(" +
                      std::to_wstring(mode) + L"); }");
}

void CKelApplicationManager_Private::CallInAllWindows(const std::wstring& script) {
  for (int id : m_pMain->GetViewsId()) {
    CCefView_Private* view = CCefView_Private::Of(m_pMain->GetViewById(id));
    CefRefPtr<CefBrowser> browser = view ? view->Browser() : nullptr;
    CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
    if (frame) frame->ExecuteJavaScript(script, frame->GetURL(), 0);
  }
}

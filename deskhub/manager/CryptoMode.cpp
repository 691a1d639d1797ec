// The crypto mode: the key store at start-up, setting the mode (the mode's password, the
// key file, the persisted setting and the pages' notice), the host's password import and
// export, and the modes the installed plugins offer.
#include <deskhub/ApplicationManager.h>

#include "ApplicationManager_p.h"
#include "views/CefView_p.h"

#include "bridge/PluginCatalog.h"
#include "docservices/CryptoModeKeyFile.h"
#include "docservices/KelKeychain.h"

#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/NoMemory.h>

#include <cstdio>

namespace {

// Characters of the password made for crypto mode 1.
constexpr size_t kGeneratedPasswordLength = 1024;

}  // namespace

void CKelApplicationManager_Private::StartKeychain() {
  m_pKeychain.reset(m_pMain->GetKeychainEngine());
  if (m_pKeychain && !m_pKeychain->Check(m_pMain->m_oSettings.cookiesPath + L"/user.data"))
    std::fprintf(stderr,
                 "crypto-mode key store unusable now; its stored passwords are kept for a "
                 "later start\n");
  // The check has answered (or failed): the keychain is not needed any more.
  m_pKeychain.reset();
}

// Keeps both keys and takes the stored passwords from "user.data"; mode 1 without one
// gets a new random password, stored at once through SetCryptoMode. The simple form of
// the keychain (builds without document services) only hands over empty keys.
void CKelApplicationManager_Private::OnKeyChain(const unsigned char* protectedKey,
                                                unsigned int protectedSize,
                                                const unsigned char* plainKey,
                                                unsigned int plainSize) {
  m_bKeychainReported = true;
  m_protectedKey.assign(protectedKey, protectedKey + (protectedKey ? protectedSize : 0));
  m_plainKey.assign(plainKey, plainKey + (plainKey ? plainSize : 0));
  std::vector<CCryptoModeKeyRecord> stored;
  ReadCryptoModeFile(stored, std::string(m_protectedKey.begin(), m_protectedKey.end()),
                     std::string(m_plainKey.begin(), m_plainKey.end()),
                     m_pMain->m_oSettings.cookiesPath + L"/user.data");
  {
    std::lock_guard<std::mutex> guard(m_oCryptoLock);
    for (const CCryptoModeKeyRecord& record : stored) {
      auto found = m_mapCrypto.find(record.m_nMode);
      if (found == m_mapCrypto.end())
        m_mapCrypto.emplace(record.m_nMode,
                            CCryptoModeRecord{record.m_nMode, record.m_sData, record.m_sPluginId});
      else
        found->second.password = record.m_sData;
    }
    auto modeOne = m_mapCrypto.find(1);
    if (modeOne == m_mapCrypto.end() || !modeOne->second.password.empty()) return;
  }
  // Mode 1's password protects documents: it comes from the system's random source.
  const std::string password = NSKelCrypto::GenerateRandomKey(kGeneratedPasswordLength);
  if (password.empty()) return;
  int current = 0;
  {
    std::lock_guard<std::mutex> guard(m_oCryptoLock);
    auto modeOne = m_mapCrypto.find(1);
    if (modeOne == m_mapCrypto.end() || !modeOne->second.password.empty()) return;
    modeOne->second.password = password;
    current = m_nCurrentCryptoMode;
  }
  m_pMain->SetCryptoMode("", current);
}

namespace {

// The mode the host's password events act on: the current one, or 1 while none is on.
int HostCryptoMode(int current) {
  return current == 0 ? 1 : current;
}

}  // namespace

void CKelApplicationManager_Private::SetCryptoPasswords(const NSEditorApi::CKelFilePath& record) {
  int mode = 0;
  {
    std::lock_guard<std::mutex> guard(m_oCryptoLock);
    mode = HostCryptoMode(m_nCurrentCryptoMode);
    if (!m_mapCrypto.count(mode)) return;
  }
  std::string password;
  if (!record.get_Path().empty())
    NSFile::CFileBinary::ReadAllTextUtf8A(record.get_Path(), password);
  else
    password = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(record.get_Text());
  m_pMain->SetCryptoMode(password, mode);
}

// The password is what the host exports; the file is the user's only (0600).
void CKelApplicationManager_Private::ExportCryptoData(const NSEditorApi::CKelFilePath& record) {
  std::string password;
  {
    std::lock_guard<std::mutex> guard(m_oCryptoLock);
    auto found = m_mapCrypto.find(HostCryptoMode(m_nCurrentCryptoMode));
    if (found == m_mapCrypto.end() || record.get_Path().empty()) return;
    password = found->second.password;
  }
  // The host names the file: a link there is followed, but the file is made the user's only.
  const NSFile::SFileReplaceRules userOnly{0600, true, true};
  if (NSFile::ReplaceFileContent(record.get_Path(), password.data(), password.size(), userOnly) !=
      NSFile::EFileReplace::Done)
    std::fprintf(stderr, "crypto-mode data could not be exported\n");
}

std::vector<int> CKelApplicationManager::GetSupportCryptoModes() {
  return NSNoMemory::OrFailed(std::vector<int>(), [&]() -> std::vector<int> {
    CPluginCatalog catalog;
    catalog.systemPluginsPath = m_oSettings.systemPluginsPath;
    catalog.userPluginsPath = m_oSettings.userPluginsPath;
    catalog.GetPluginGuids();
    std::vector<int> modes;
    for (const auto& entry : catalog.cryptoPlugins) modes.push_back(entry.first);
    return modes;
  });
}

void CKelApplicationManager::SetCryptoMode(const std::string& password, const int mode) {
  NSNoMemory::OrNothing([&] {
    CKelApplicationManager_Private* p = m_pInternal;
    {
      // A page (browser UI thread) and the host (main thread) may set passwords at once: the
      // file is written in the order the passwords were set, so it never ends older than the
      // map and a password in use is never lost at the next start.
      std::lock_guard<std::mutex> keyFile(p->m_oKeyFileLock);
      std::map<int, CCryptoModeKeyRecord> records;
      {
        std::lock_guard<std::mutex> guard(p->m_oCryptoLock);
        auto found = p->m_mapCrypto.find(mode);
        // An empty password never replaces a stored one.
        if (mode > 0 && !password.empty() && found != p->m_mapCrypto.end())
          found->second.password = password;
        p->m_nCurrentCryptoMode = mode;
        for (const auto& entry : p->m_mapCrypto)
          records[entry.first] =
              CCryptoModeKeyRecord{entry.first, entry.second.password, entry.second.pluginId};
      }
      if (p->m_bKeychainReported)
        WriteCryptoModeFile(std::string(p->m_protectedKey.begin(), p->m_protectedKey.end()),
                            std::string(p->m_plainKey.begin(), p->m_plainKey.end()), records,
                            m_oSettings.cookiesPath + L"/user.data");
    }
    p->SetCommandLineParameter("--crypto-mode", std::to_string(mode));
    p->SaveUserSettings();
    p->CallInAllWindows(L"if (window.onChangeCryptoMode) { window.onChangeCryptoMode(" +
                        std::to_wstring(mode) + L"); }");
  });
}

void CKelApplicationManager_Private::CallInAllWindows(const std::wstring& script) {
  // A page's crypto-mode change calls this on the browser's UI thread while the host may
  // delete views: each is held in use.
  for (const CViewUse& view : m_oViews.UseAll()) {
    CefRefPtr<CefBrowser> browser = view.Private()->Browser();
    CefRefPtr<CefFrame> frame = browser ? browser->GetMainFrame() : nullptr;
    if (frame) frame->ExecuteJavaScript(script, frame->GetURL(), 0);
  }
}

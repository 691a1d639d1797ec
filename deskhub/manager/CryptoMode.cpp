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
#include <tessel/FileLock.h>
#include <tessel/FileReplace.h>
#include <tessel/NoMemory.h>

#include <cstdio>
#include <memory>

namespace {

// Characters of the password made for crypto mode 1.
constexpr size_t kGeneratedPasswordLength = 1024;

}  // namespace

std::wstring CKelApplicationManager_Private::KeyFilePath() const {
  return m_pMain->m_oSettings.cookiesPath + L"/user.data";
}

// Two instances starting at once over one user folder agree on one key and one password
// for mode 1: the check, the read and a new password's write run under the key file's
// process lock.
void CKelApplicationManager_Private::StartKeychain() {
  bool announce = false;
  {
    std::lock_guard<std::mutex> keyFile(m_oKeyFileLock);
    const NSFile::CFileLock processLock(KeyFilePath() + L".lock");
    m_pKeychain.reset(m_pMain->GetKeychainEngine());
    m_bInKeychainCheck = true;
    if (m_pKeychain && !m_pKeychain->Check(KeyFilePath()))
      std::fprintf(stderr,
                   "crypto-mode key store unusable now; its stored passwords are kept for a "
                   "later start\n");
    m_bInKeychainCheck = false;
    announce = m_bAnnounceAfterKeychain;
    m_bAnnounceAfterKeychain = false;
    // The check has answered (or failed): the keychain is not needed any more.
    m_pKeychain.reset();
  }
  if (announce) AnnounceCryptoMode(GetCryptoMode());
}

// Keeps both keys and takes the stored passwords from "user.data"; mode 1 without one
// gets a new random password, used only once the key file keeps it. The simple form of
// the keychain (builds without document services) only hands over empty keys.
void CKelApplicationManager_Private::OnKeyChain(const unsigned char* protectedKey,
                                                unsigned int protectedSize,
                                                const unsigned char* plainKey,
                                                unsigned int plainSize) {
  // Within StartKeychain's check both locks are held already.
  std::unique_lock<std::mutex> keyFile(m_oKeyFileLock, std::defer_lock);
  std::unique_ptr<NSFile::CFileLock> processLock;
  if (!m_bInKeychainCheck) {
    keyFile.lock();
    processLock = std::make_unique<NSFile::CFileLock>(KeyFilePath() + L".lock");
  }
  m_bKeychainReported = true;
  m_protectedKey.assign(protectedKey, protectedKey + (protectedKey ? protectedSize : 0));
  m_plainKey.assign(plainKey, plainKey + (plainKey ? plainSize : 0));
  ReadKeyFile();
  {
    std::lock_guard<std::mutex> guard(m_oCryptoLock);
    auto modeOne = m_mapCrypto.find(1);
    if (modeOne == m_mapCrypto.end() || !modeOne->second.password.empty()) return;
  }
  // Mode 1's password protects documents: it comes from the system's random source.
  const std::string password = NSKelCrypto::GenerateRandomKey(kGeneratedPasswordLength);
  if (password.empty() || !WriteKeyFile(1, password)) {
    std::fprintf(stderr, "crypto mode 1 has no password: none could be stored in user.data\n");
    return;
  }
  if (m_bInKeychainCheck) {
    m_bAnnounceAfterKeychain = true;
    return;
  }
  processLock.reset();
  keyFile.unlock();
  AnnounceCryptoMode(GetCryptoMode());
}

// The key file's lock and the process lock are held. Records of modes the map does not
// know are added; the others take the stored password.
void CKelApplicationManager_Private::ReadKeyFile() {
  std::vector<CCryptoModeKeyRecord> stored;
  ReadCryptoModeFile(stored, std::string(m_protectedKey.begin(), m_protectedKey.end()),
                     std::string(m_plainKey.begin(), m_plainKey.end()), KeyFilePath());
  std::lock_guard<std::mutex> guard(m_oCryptoLock);
  for (const CCryptoModeKeyRecord& record : stored) {
    auto found = m_mapCrypto.find(record.m_nMode);
    if (found == m_mapCrypto.end())
      m_mapCrypto.emplace(record.m_nMode,
                          CCryptoModeRecord{record.m_nMode, record.m_sData, record.m_sPluginId});
    else
      found->second.password = record.m_sData;
  }
}

// The key file's lock and the process lock are held. The file is written first, from what
// it holds now (another instance may have changed a password since this one read it, and
// a password in use there is never written over with an older one) with `password` as
// mode's password when it is not empty; only then does the map take the passwords the
// file keeps. Nothing is written before the keychain has handed over its keys, so a file
// it could not open keeps its passwords: a new password then cannot be kept.
bool CKelApplicationManager_Private::WriteKeyFile(int mode, const std::string& password) {
  if (!m_bKeychainReported) return password.empty();
  const std::string protectedKey(m_protectedKey.begin(), m_protectedKey.end());
  const std::string plainKey(m_plainKey.begin(), m_plainKey.end());
  std::map<int, CCryptoModeKeyRecord> records;
  {
    std::lock_guard<std::mutex> guard(m_oCryptoLock);
    for (const auto& entry : m_mapCrypto)
      records[entry.first] =
          CCryptoModeKeyRecord{entry.first, entry.second.password, entry.second.pluginId};
  }
  // Only a file under the same key can be read; another key's file is replaced.
  bool exists = false;
  std::string fileKey;
  if (ReadCryptoModeFileKey(KeyFilePath(), exists, fileKey) && fileKey == protectedKey) {
    std::vector<CCryptoModeKeyRecord> stored;
    ReadCryptoModeFile(stored, protectedKey, plainKey, KeyFilePath());
    for (const CCryptoModeKeyRecord& record : stored) {
      CCryptoModeKeyRecord& kept = records[record.m_nMode];
      kept.m_nMode = record.m_nMode;
      kept.m_sData = record.m_sData;
    }
  }
  auto changed = records.find(mode);
  if (!password.empty() && changed != records.end()) changed->second.m_sData = password;
  if (!WriteCryptoModeFile(protectedKey, plainKey, records, KeyFilePath())) return false;
  std::lock_guard<std::mutex> guard(m_oCryptoLock);
  for (const auto& entry : records) {
    auto found = m_mapCrypto.find(entry.first);
    if (found != m_mapCrypto.end())
      found->second.password = entry.second.m_sData;
    else
      m_mapCrypto.emplace(entry.first,
                          CCryptoModeRecord{entry.first, entry.second.m_sData, std::string()});
  }
  return true;
}

void CKelApplicationManager_Private::AnnounceCryptoMode(int mode) {
  SetCommandLineParameter("--crypto-mode", std::to_string(mode));
  SaveUserSettings();
  CallInAllWindows(L"if (window.onChangeCryptoMode) { window.onChangeCryptoMode(" +
                   std::to_wstring(mode) + L"); }");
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
  NSNoMemory::OrNothing([&] { m_pInternal->ChangeCryptoMode(password, mode); });
}

bool CKelApplicationManager_Private::ChangeCryptoMode(const std::string& password, int mode) {
  {
    // A page (browser UI thread) and the host (main thread) may set passwords at once, and
    // another instance may write the file meanwhile: each change reads, changes and writes
    // it whole under both locks, so it never ends older than a password in use.
    std::lock_guard<std::mutex> keyFile(m_oKeyFileLock);
    const NSFile::CFileLock processLock(KeyFilePath() + L".lock");
    bool known;
    {
      std::lock_guard<std::mutex> guard(m_oCryptoLock);
      known = m_mapCrypto.count(mode) != 0;
    }
    // An empty password never replaces a stored one.
    const std::string kept = mode > 0 && known ? password : std::string();
    if (!WriteKeyFile(mode, kept)) {
      std::fprintf(stderr,
                   "crypto mode %d not set: user.data could not keep its password; the mode "
                   "and the passwords in use stay as they were\n",
                   mode);
      return false;
    }
    std::lock_guard<std::mutex> guard(m_oCryptoLock);
    m_nCurrentCryptoMode = mode;
  }
  AnnounceCryptoMode(mode);
  return true;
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

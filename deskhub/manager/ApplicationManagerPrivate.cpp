#include "ApplicationManager_p.h"

#include <cstdio>

#include <tessel/Directory.h>
#include <tessel/DovoviUtils.h>
#include <tessel/File.h>

#include <pictor/Fonts.h>

#include "docservices/CryptoModeKeyFile.h"

namespace {

// Characters of the password made for crypto mode 1.
constexpr size_t kGeneratedPasswordLength = 1024;

}  // namespace

CKelApplicationManager_Private::CKelApplicationManager_Private(CKelApplicationManager* manager)
    : m_pMain(manager), m_pSpellChecker(new CKelSpellChecker()) {
  m_oCS_Scripts.InitializeCriticalSection();
  m_oCS_Recents.InitializeCriticalSection();
  m_oCS_SystemMessage.InitializeCriticalSection();
  CDovoviUtils::SetAddonFlag(2);
}

CKelApplicationManager_Private::~CKelApplicationManager_Private() {
  m_pKeyboardTimer.reset();
  m_pSpellChecker->End();
  StopFontsCheck();
  StopScriptLoaders();
  {
    NSEditorApi::CKelRef<NSFonts::IApplicationFonts> fonts =
        NSEditorApi::CKelRef<NSFonts::IApplicationFonts>::Adopt(
            m_pApplicationFonts.exchange(nullptr));
  }
  CloseWorkers();
  m_pAdditional.reset();
  m_pKeychain.reset();
  m_oCS_Scripts.DeleteCriticalSection();
  m_oCS_Recents.DeleteCriticalSection();
  m_oCS_SystemMessage.DeleteCriticalSection();
}

std::wstring CKelApplicationManager_Private::GetWorkTempDirectory() {
  std::wstring folder = m_pMain->m_oSettings.cachePath + L"/work_temp";
  if (!NSDirectory::Exists(folder)) NSDirectory::CreateDirectories(folder);
  return folder;
}

void CKelApplicationManager_Private::CloseWorkers() {
  const CKelApplicationSettings& settings = m_pMain->m_oSettings;
  const std::wstring cryptoTemp = settings.userPluginsPath + L"/cloud_crypto_tmp.xml";
  if (NSFile::CFileBinary::Exists(cryptoTemp)) NSFile::CFileBinary::Remove(cryptoTemp);
  const std::wstring workTemp = settings.cachePath + L"/work_temp";
  if (!settings.cachePath.empty() && NSDirectory::Exists(workTemp))
    NSDirectory::DeleteDirectory(workTemp);
}

void CKelApplicationManager_Private::StartKeychain() {
  m_pKeychain.reset(m_pMain->GetKeychainEngine());
  if (m_pKeychain && !m_pKeychain->Check(m_pMain->m_oSettings.cookiesPath + L"/user.data"))
    std::fprintf(stderr,
                 "crypto-mode key store unusable now; its stored passwords are kept for a "
                 "later start\n");
}

// Keeps both keys and takes the stored passwords from "user.data"; mode 1 without one
// gets a new random password, written to the file at once. The simple form of the
// keychain (builds without document services) only hands over empty keys.
void CKelApplicationManager_Private::OnKeyChain(const unsigned char* protectedKey,
                                                unsigned int protectedSize,
                                                const unsigned char* plainKey,
                                                unsigned int plainSize) {
  m_bKeychainReported = true;
  m_protectedKey.assign(protectedKey, protectedKey + (protectedKey ? protectedSize : 0));
  m_plainKey.assign(plainKey, plainKey + (plainKey ? plainSize : 0));
  const std::string protectedText(m_protectedKey.begin(), m_protectedKey.end());
  const std::string plainText(m_plainKey.begin(), m_plainKey.end());
  const std::wstring keyFile = m_pMain->m_oSettings.cookiesPath + L"/user.data";
  std::vector<CCryptoModeKeyRecord> stored;
  ReadCryptoModeFile(stored, protectedText, plainText, keyFile);
  for (const CCryptoModeKeyRecord& record : stored) {
    auto found = m_mapCrypto.find(record.m_nMode);
    if (found == m_mapCrypto.end())
      m_mapCrypto.emplace(record.m_nMode,
                          CCryptoModeRecord{record.m_nMode, record.m_sData, record.m_sPluginId});
    else
      found->second.password = record.m_sData;
  }
  // Mode 1's password protects documents: it comes from the system's random source,
  // and is stored at once so that the next start finds it.
  auto modeOne = m_mapCrypto.find(1);
  std::string password;
  if (modeOne != m_mapCrypto.end() && modeOne->second.password.empty() &&
      !(password = NSKelCrypto::GenerateRandomKey(kGeneratedPasswordLength)).empty()) {
    modeOne->second.password = password;
    std::map<int, CCryptoModeKeyRecord> records;
    for (const auto& entry : m_mapCrypto)
      records[entry.first] =
          CCryptoModeKeyRecord{entry.first, entry.second.password, entry.second.pluginId};
    WriteCryptoModeFile(protectedText, plainText, records, keyFile);
  }
}

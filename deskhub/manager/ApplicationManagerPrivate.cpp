#include "ApplicationManager_p.h"

#include <tessel/Directory.h>
#include <tessel/DovoviUtils.h>

CKelApplicationManager_Private::CKelApplicationManager_Private(CKelApplicationManager* manager)
    : m_pMain(manager) {
  m_oCS_Scripts.InitializeCriticalSection();
  m_oCS_Recents.InitializeCriticalSection();
  m_oCS_SystemMessage.InitializeCriticalSection();
  CDovoviUtils::SetAddonFlag(2);
}

CKelApplicationManager_Private::~CKelApplicationManager_Private() {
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

void CKelApplicationManager_Private::StartKeychain() {
  m_pKeychain.reset(m_pMain->GetKeychainEngine());
  if (m_pKeychain) m_pKeychain->Check(m_pMain->m_oSettings.cookiesPath + L"/user.data");
}

void CKelApplicationManager_Private::OnKeyChain(const unsigned char* protectedKey,
                                                unsigned int protectedSize,
                                                const unsigned char* plainKey,
                                                unsigned int plainSize) {
  m_protectedKey.assign(protectedKey, protectedKey + (protectedKey ? protectedSize : 0));
  m_plainKey.assign(plainKey, plainKey + (plainKey ? plainSize : 0));
}

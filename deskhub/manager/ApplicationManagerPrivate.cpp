/*
 * Builds and tears down the manager's private part and looks after this instance's folder under
 * the shared "work_temp". Teardown stops the timer, spell checker, fonts check and script loaders
 * before it frees what they use, and deletes the critical sections last.
 */
#include "ApplicationManager_p.h"

#include <cstdio>

#include <tessel/Directory.h>
#include <tessel/DovoviUtils.h>
#include <tessel/File.h>

#include <pictor/Fonts.h>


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
    // The exchange leaves null for later readers, and the adopted reference is released at the end
    // of this block.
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

std::wstring CKelApplicationManager_Private::SharedWorkTempDirectory() const {
  return m_pMain->m_oSettings.cachePath + L"/work_temp";
}

std::wstring CKelApplicationManager_Private::GetWorkTempDirectory() {
  std::lock_guard<std::mutex> guard(m_oWorkTempLock);
  const std::wstring own = m_oWorkTemp.Folder(SharedWorkTempDirectory());
  // When no own folder could be had, callers get the shared one rather than an empty path.
  return own.empty() ? SharedWorkTempDirectory() : own;
}

bool CKelApplicationManager_Private::OtherInstancesLive() {
  const std::wstring own = GetWorkTempDirectory();
  return CInstanceFolder::OthersLive(SharedWorkTempDirectory(), own);
}

void CKelApplicationManager_Private::CloseWorkers() {
  const CKelApplicationSettings& settings = m_pMain->m_oSettings;
  // An empty cachePath would turn the shared folder into "/work_temp" at the root.
  if (settings.cachePath.empty()) return;
  // Passwords another instance's login waits for stay while one lives.
  const std::wstring cryptoTemp = settings.userPluginsPath + L"/cloud_crypto_tmp.xml";
  if (NSFile::CFileBinary::Exists(cryptoTemp) && !OtherInstancesLive())
    NSFile::CFileBinary::Remove(cryptoTemp);
  // Taken only now because OtherInstancesLive locks the same non-recursive mutex through
  // GetWorkTempDirectory.
  std::lock_guard<std::mutex> guard(m_oWorkTempLock);
  m_oWorkTemp.Remove(SharedWorkTempDirectory());
}

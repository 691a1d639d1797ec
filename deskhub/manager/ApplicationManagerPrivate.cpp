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


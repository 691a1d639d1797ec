// What the views' converter threads take from the manager.
#include "ApplicationManager_p.h"

// Gathered anew on each call, so a converter gets the paths and flags as they stand at that
// moment.
CConverterSettings CKelApplicationManager_Private::ConverterSettings(int viewId) {
  const CKelApplicationSettings& settings = m_pMain->m_oSettings;
  CConverterSettings out;
  out.converterFolder = settings.converterPath;
  out.fontsCacheFolder = settings.fontsCachePath;
  out.editorPagePath = settings.editorPagePath;
  out.logging = m_bConverterLogging;
  out.keepTaskFiles = m_bDebugInfoSupport;
  CKelApplicationManager* manager = m_pMain;
  // The lambda holds a bare pointer to the manager, so newFilePath may be called only while the
  // manager lives.
  out.newFilePath = [manager](int kind) { return manager->GetNewFilePath(kind); };
  out.listener = m_pListener;
  out.viewId = viewId;
  return out;
}

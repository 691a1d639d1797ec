// The page services the page requests call: the keyboard layout for new pages and
// the spell checker's start, stop and queue.
#include <deskhub/ApplicationManager.h>

#include <deskhub/MenuEvents.h>

#include "ApplicationManager_p.h"

void CKelApplicationManager::SendKeyboardAttack() {
  NSEditorApi::CKelKeyboardLayout* record = new NSEditorApi::CKelKeyboardLayout();
  record->put_Layout(m_pInternal->m_nKeyboardLayout.load());
  NSEditorApi::CKelMenuEvent* event =
      new NSEditorApi::CKelMenuEvent(NSEditorApi::MenuEventType::KeyboardLayout);
  event->SetData(record);
  Apply(event);
}

void CKelApplicationManager::StartSpellChecker() {
  CKelSpellChecker& checker = *m_pInternal->m_pSpellChecker;
  checker.SetApplicationManager(this);
  checker.Init(m_oSettings.dictionariesPath, m_oSettings.userDictionariesPath);
  checker.Start();
}

void CKelApplicationManager::StopSpellChecker() { m_pInternal->m_pSpellChecker->End(); }

void CKelApplicationManager::SpellCheck(const int& viewId, const std::string& task,
                                        int64_t frameId) {
  m_pInternal->m_pSpellChecker->AddTask(viewId, task, frameId);
}

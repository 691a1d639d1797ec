// The page services the page requests call: the keyboard layout for new pages and
// the spell-check queue, both in a simple form.
#include <deskhub/ApplicationManager.h>

#include <cef/cef_thread_rules.h>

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

void CKelApplicationManager::SpellCheck(const int& viewId, const std::string& task,
                                        int64_t frameId) {
  KEL_CHECK_THREAD(TID_UI);
  CKelApplicationManager_Private::CSpellCheckTask entry;
  entry.viewId = viewId;
  entry.task = task;
  entry.frameId = frameId;
  std::lock_guard<std::mutex> guard(m_pInternal->m_oSpellCheckLock);
  m_pInternal->m_arSpellCheckTasks.push_back(entry);
}

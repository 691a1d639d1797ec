/*
 * Turns a change of keyboard layout into a menu event: Check swaps the new layout into an atomic
 * and calls Send if it differs from the old one, while the timer just calls the manager's hook.
 */
#include "KeyboardChecker.h"

#include <deskhub/ApplicationManager.h>
#include <deskhub/MenuEvents.h>

void CKelKeyboardChecker::Check(CKelApplicationManager* manager, int layout) {
  if (!m_enabled.load() || !manager) return;
  if (layout == -1) layout = manager->GetPlatformKeyboardLayout();
  // The swap stores and compares in one step, so two threads that bring the same new layout send
  // it once: going from 1 to 2, the first gets 1 back and sends, the second gets 2 and stops.
  if (m_lastLayout.exchange(layout) == layout) return;
  Send(manager);
}

void CKelKeyboardChecker::Send(CKelApplicationManager* manager) {
  if (!manager) return;
  auto* record = new NSEditorApi::CKelKeyboardLayout();
  record->put_Layout(m_lastLayout.load());
  auto* event = new NSEditorApi::CKelMenuEvent(NSEditorApi::MenuEventType::KeyboardLayout);
  event->SetData(record);
  manager->Apply(event);
}

void CKelKeyboardChecker::SetEnabled(const bool& enabled) {
  if (m_enabled.exchange(enabled) == enabled) return;
  m_lastLayout.store(-1);
}

CTimerKeyboardChecker::CTimerKeyboardChecker(CKelApplicationManager* manager)
    : m_manager(manager) {
  SetInterval(100);
}

// The timer is stopped here because once the base destructor runs, a tick would no longer reach
// this class's OnTimer.
CTimerKeyboardChecker::~CTimerKeyboardChecker() { Stop(); }

void CTimerKeyboardChecker::OnTimer() {
  if (m_manager) m_manager->OnNeedCheckKeyboard();
}

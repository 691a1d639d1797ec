// The keyboard-layout checker: tells every view when the layout of the focused window
// changes, and the timer that asks the host to check every 100 ms.
//
// Threads: Check and Send run on the thread the host calls them from (normally its GUI
// thread; SendKeyboardAttack may come from the browser's UI thread); the fields are
// atomics. The timer's tick runs on the timer's thread and only calls the manager's
// OnNeedCheckKeyboard hook. Nothing fails.
#pragma once

#include <atomic>

#include <tessel/Timers.h>

class CKelApplicationManager;

class CKelKeyboardChecker {
 public:
  CKelKeyboardChecker() = default;

  // Layout -1 asks the manager's GetPlatformKeyboardLayout. Sends only a changed layout,
  // and nothing while disabled.
  void Check(CKelApplicationManager* manager, int layout);
  // Sends the last layout (-1 before any check) to every view, enabled or not.
  void Send(CKelApplicationManager* manager);
  // A change of the switch forgets the last layout, so the next check sends.
  void SetEnabled(const bool& enabled);

 private:
  std::atomic<bool> m_enabled{true};
  std::atomic<int> m_lastLayout{-1};
};

class CTimerKeyboardChecker : public NSTimers::CTimer {
 public:
  explicit CTimerKeyboardChecker(CKelApplicationManager* manager);
  ~CTimerKeyboardChecker() override;

 protected:
  void OnTimer() override;

 private:
  CKelApplicationManager* m_manager;
};

// The page services: the keyboard-layout checker and its timer, and the spell
// checker's start, stop and queue.
#include <deskhub/ApplicationManager.h>

#include <deskhub/MenuEvents.h>

#include "ApplicationManager_p.h"

#include <tessel/NoMemory.h>

#include <cstdio>

// Repeats the layout the checker last recorded, without asking the platform for the current one.
void CKelApplicationManager::SendKeyboardAttack() {
  NSNoMemory::OrNothing([&] { m_pInternal->m_oKeyboardChecker.Send(this); });
}

void CKelApplicationManager::StartKeyboardChecker() {
  NSNoMemory::OrNothing([&] {
    // The timer is made on the first call and kept, so a repeated start uses the same one.
    if (!m_pInternal->m_pKeyboardTimer)
      m_pInternal->m_pKeyboardTimer.reset(new CTimerKeyboardChecker(this));
    if (!m_pInternal->m_pKeyboardTimer->Start(0))
      std::fprintf(stderr, "keyboard-layout checker not started: no thread could be made\n");
  });
}

void CKelApplicationManager::CheckKeyboard() {
  // -1 makes the checker ask this manager for the platform's layout; a page event follows if it
  // differs from the last one.
  NSNoMemory::OrNothing([&] { m_pInternal->m_oKeyboardChecker.Check(this, -1); });
}

void CKelApplicationManager::StartSpellChecker() {
  NSNoMemory::OrNothing([&] {
    CKelSpellChecker& checker = *m_pInternal->m_pSpellChecker;
    // The manager and the dictionary folders are handed over before Start, so the checker has them
    // when it begins its work.
    checker.SetApplicationManager(this);
    checker.Init(m_oSettings.dictionariesPath, m_oSettings.userDictionariesPath);
    checker.Start();
  });
}

// Ends the checker but keeps the object, so StartSpellChecker can set it up again from the current
// settings.
void CKelApplicationManager::StopSpellChecker() { m_pInternal->m_pSpellChecker->End(); }

void CKelApplicationManager::SpellCheck(const int& viewId, const std::string& task,
                                        int64_t frameId) {
  m_pInternal->m_pSpellChecker->AddTask(viewId, task, frameId);
}

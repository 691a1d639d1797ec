// Per-monitor scale services of the core. The process keeps one checker, made at
// start-up by the manager's InitDpiChecker.
#pragma once

#include <deskhub/DeskhubExport.h>

class CKelApplicationManager;

class DESKHUB_EXPORT CKelDpiChecker {
 public:
  explicit CKelDpiChecker(CKelApplicationManager* manager);
  virtual ~CKelDpiChecker();

 protected:
  CKelApplicationManager* m_pManager;
};

// Makes the process per-monitor DPI aware: 0 when an awareness call was made.
extern "C" DESKHUB_EXPORT int Core_SetProcessDpiAwareness();

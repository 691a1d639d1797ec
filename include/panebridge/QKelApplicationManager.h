// The application manager of a Qt host: the core's manager with the hooks a Qt application
// answers differently. The keyboard check becomes an event for the host's listener, the
// platform keyboard layout honours the keyboard-support hook, the DPI checker reads Qt's
// screens and the external message loop runs on the Qt event loop.
//
// A host creates exactly one, in place of CKelApplicationManager, and may subclass it
// further. Threads: as the base; OnNeedCheckKeyboard runs on the core's keyboard-timer
// thread. Nothing throws.
#pragma once

#include <panebridge/PanebridgeExport.h>

#include <deskhub/ApplicationManager.h>

class PANEBRIDGE_EXPORT QKelApplicationManager : public CKelApplicationManager {
 public:
  QKelApplicationManager();
  ~QKelApplicationManager() override;

  // With a listener: a new CheckKeyboard event (1017, no record, sender -1) whose one
  // reference goes to the listener, which should call CheckKeyboard on its GUI thread.
  // Without a listener nothing is made.
  void OnNeedCheckKeyboard() override;
  // The base layout while IsPlatformKeyboardSupport answers true, else -1.
  int GetPlatformKeyboardLayout() override;
  // A new QExternalMessageLoop bound to this manager, on every call; the caller owns it and
  // deletes it through the interface. It belongs to the calling thread.
  IExternalMessageLoop* GetExternalMessageLoop() override;

 protected:
  // A new QDpiChecker bound to this manager; the core keeps it for the process and the
  // manager deletes it.
  CKelDpiChecker* InitDpiChecker() override;
};

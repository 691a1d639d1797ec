// The browser host of deskhub. Every process of the core makes exactly one: the host
// application (the browser process) and subhost in each renderer and utility process.
//
// Threads: every operation runs on the host's main thread (the one that ran Init_CEF).
// Nothing throws; Init_CEF reports no errors.
#pragma once

#include <deskhub/DeskhubExport.h>

class CApplicationCEF_Private;
class CKelApplicationManager;

class DESKHUB_EXPORT CApplicationCEF {
 public:
  CApplicationCEF();
  // Calls Close.
  virtual ~CApplicationCEF();
  CApplicationCEF(const CApplicationCEF&) = delete;
  CApplicationCEF& operator=(const CApplicationCEF&) = delete;

  // In a subprocess (a "type" switch on the process command line) runs it to its end
  // and answers its exit code (0 or more). In the browser process applies the
  // persisted settings and the arguments (only the browser process reads argv),
  // starts the browser framework and prepares the manager, then answers 0. The
  // manager is not owned and must outlive this object.
  int Init_CEF(CKelApplicationManager* manager, int argc, char* argv[]);
  // True once Init_CEF ran a subprocess; the caller then exits with its result.
  bool IsChromiumSubprocess();

  // Runs the host-thread message loop until ExitMessageLoop or Close; answers its
  // exit code. Browser process only.
  int RunMessageLoop(bool& isRunned);
  bool ExitMessageLoop();
  // One unit of the framework's loop work, for hosts that pump messages themselves.
  void DoMessageLoopEvent();
  // While the loop runs: ends it, the browser stays up. Otherwise shuts the browser
  // down and frees everything; later calls do nothing.
  void Close();

  static void Prepare(int argc, char* argv[]);

 private:
  CApplicationCEF_Private* m_pInternal;
};

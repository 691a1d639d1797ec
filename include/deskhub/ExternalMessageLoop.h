// A host's message loop, offered to the core through
// CKelApplicationManager::GetExternalMessageLoop. The host's object decides on which thread
// each operation may run; the core itself never asks for one.
//
// Threads: as the host's object decides (see above).
#pragma once

class IExternalMessageLoop {
 public:
  virtual ~IExternalMessageLoop() = default;
  // Runs the loop until Exit.
  virtual void Run() = 0;
  // Hands the pointer to the manager's ExternalMessageLoop_OnExecute on the loop's thread.
  virtual void Execute(void* data) = 0;
  // Calls the manager's ExternalMessageLoop_OnTimeout once, after the interval.
  virtual void SetTimer(long milliseconds) = 0;
  virtual void KillTimer() = 0;
  virtual void Exit() = 0;
};

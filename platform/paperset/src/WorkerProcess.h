// Not part of the interface: the reader's side of one running paperset-worker program,
// started over a package and spoken to through one socket (WorkerProtocol_p.h).
//
// Where the program is: beside the module holding this code at the installed place
// (<libdir>/../libexec/kel/paperset-worker, whatever the prefix), else, for code that runs
// from the build folder, the build's program. It is started with posix_spawn, no
// shell, no arguments, the package at descriptor 3 and the socket at 4, standard input
// and output on /dev/null and no other descriptor of the caller.
//
// Owner: the object owns the process and ends it (SIGKILL, then reaps it) in Stop and its
// destructor. Thread: one at a time; safe in a threaded host (nothing runs between fork
// and exec but the spawn's own steps). Failure: Start answers false when the program
// cannot be started; Send and Receive answer false when the worker is gone, broke off,
// ran past the deadline or the caller asked to stop: the caller then stops it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace NSPaperset {

// The worker program's path (see above).
const std::string& WorkerProgram();

class CWorkerProcess {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  CWorkerProcess() = default;
  CWorkerProcess(const CWorkerProcess&) = delete;
  CWorkerProcess& operator=(const CWorkerProcess&) = delete;
  ~CWorkerProcess() { Stop(); }

  // Starts the worker over the package descriptor (read from its start).
  bool Start(int package);
  bool Running() const { return pid_ > 0; }
  // The worker closed its end: it has ended (it never does so while it lives).
  bool HungUp() const;
  bool Send(const void* data, size_t length);
  // Exactly `length` bytes. breakFlag (may be null) is read while waiting.
  bool Receive(void* data, size_t length, Deadline deadline, const bool* breakFlag = nullptr);
  void Stop();

 private:
  pid_t pid_ = -1;
  int channel_ = -1;
};

}  // namespace NSPaperset

// Not part of the interface: the state of one started child, shared by its process
// handle and the jobs it was assigned to.
#pragma once

#include <win/handleapi.h>
#include <win/windef.h>

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>

class KelChildProcess {
 public:
  explicit KelChildProcess(pid_t pid) : pid_(pid) {}
  KelChildProcess(const KelChildProcess&) = delete;
  KelChildProcess& operator=(const KelChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Reaps the child when it has ended; waits at most `milliseconds` (INFINITE: no
  // limit). True once it has ended; false on time-out. One thread reaps, the others
  // wait for its answer.
  bool Wait(DWORD milliseconds);
  // STILL_ACTIVE, the exit status, or 128 + the signal that ended it.
  DWORD ExitCode();
  bool HasEnded();
  // SIGKILL to the child's process group.
  void KillGroup();

 private:
  bool ReapOnce(bool block);

  const pid_t pid_;
  std::mutex lock_;
  std::condition_variable ended_;
  bool reaped_ = false;
  bool reaping_ = false;
  int status_ = 0;
};

// The kernel object behind a process handle.
class KelProcessObject : public KelKernelObject {
 public:
  explicit KelProcessObject(std::shared_ptr<KelChildProcess> child) : child_(std::move(child)) {}
  // A child still running when its last handle goes is reaped by a helper thread, so
  // that it never stays a zombie.
  ~KelProcessObject() override;
  const std::shared_ptr<KelChildProcess>& child() const { return child_; }

 private:
  std::shared_ptr<KelChildProcess> child_;
};

// The child behind a process handle (null for another handle); held by the caller for
// the length of its call.
std::shared_ptr<KelChildProcess> KelChildOfProcessHandle(HANDLE handle);

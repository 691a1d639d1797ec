// Worker threads: a subclass puts its work in ThreadProc, which should loop while IsRunned()
// and call CheckSuspend() at points where it may pause.
//
// Control calls (Start, Stop, ...) may come from any thread. A subclass whose ThreadProc uses
// its own members must call Stop() in its destructor, before those members go away; the base
// destructor only makes sure no thread outlives the object.
#pragma once

#include <memory>

namespace NSThreads {

// Blocks the calling thread for the given number of milliseconds.
void Sleep(int milliseconds);

class CBaseThread {
 public:
  CBaseThread();
  virtual ~CBaseThread();
  CBaseThread(const CBaseThread&) = delete;
  CBaseThread& operator=(const CBaseThread&) = delete;

  // Starts ThreadProc on a new thread; nothing when it already runs (true). False when no
  // thread can be made (a process or thread limit): ThreadProc never runs, the object stays
  // startable and may be destroyed or DestroyOnFinish-ed; the caller fails its request. The
  // priority is accepted for the callers' sake and ignored.
  virtual bool Start(int priority);
  // Asks the thread to pause at its next CheckSuspend; Resume lets it go on.
  virtual void Suspend();
  virtual void Resume();
  // Asks the thread to end and waits for it. From the thread itself it only asks (no waiting
  // on oneself).
  virtual void Stop();
  // Asks the thread to end without waiting; safe from the thread itself.
  virtual void StopNoJoin();
  // Hands the object to its thread: it deletes itself when ThreadProc has returned, or at once
  // when no thread runs. The caller must not touch the object afterwards.
  virtual void DestroyOnFinish();
  // Asks the thread to end, as StopNoJoin.
  virtual void Cancel();
  // Called by ThreadProc: blocks while the thread is suspended and still asked to run.
  virtual void CheckSuspend();
  // Waits for the thread to end; nothing from the thread itself or when no thread runs.
  virtual void Join();

  // True from Start until the thread is asked to end or ThreadProc has returned.
  bool IsRunned() const;
  bool IsSuspended() const;

 protected:
  // The subclass's work, on the new thread. The answer is the thread's exit code.
  virtual int ThreadProc() = 0;
  // Waits up to `milliseconds`, waking early when the thread is asked to end; true when it was
  // asked to end.
  bool WaitForStop(unsigned int milliseconds);

 private:
  static void Run(CBaseThread* self);

  class _Private;
  std::unique_ptr<_Private> m_internal;
};

}  // namespace NSThreads

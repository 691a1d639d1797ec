/*
 * Implements Windows job objects as a list of child processes whose groups can be killed together.
 * CreateJobObjectW registers a JobObject, SetInformationJobObject stores its limit flags, and
 * AssignProcessToJobObject adds the child found behind a process handle. Nothing is killed until
 * the job is destroyed, and then only if the kill-on-close flag is set.
 */
#include <win/jobapi.h>

#include "child_process_p.h"

#include <cstring>
#include <vector>

namespace {

class JobObject : public KelKernelObject {
 public:
  // The flags are read here, so the last value set decides. Members that have already exited are
  // signalled too, since their group may still hold processes they started.
  ~JobObject() override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!(limitFlags_ & JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE)) return;
    for (const std::shared_ptr<KelChildProcess>& member : members_) member->KillGroup();
  }

  void SetLimitFlags(DWORD flags) {
    std::lock_guard<std::mutex> guard(lock_);
    limitFlags_ = flags;
  }

  void Add(std::shared_ptr<KelChildProcess> child) {
    std::lock_guard<std::mutex> guard(lock_);
    members_.push_back(std::move(child));
  }

 private:
  std::mutex lock_;
  DWORD limitFlags_ = 0;
  // Shared ownership keeps each child reachable here after its process handle is closed.
  std::vector<std::shared_ptr<KelChildProcess>> members_;
};

JobObject* JobOf(HANDLE handle) {
  return dynamic_cast<JobObject*>(KelLookupHandle(handle));
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

HANDLE CreateJobObjectW(SECURITY_ATTRIBUTES*, LPCWSTR name) {
  // Only unnamed jobs exist; an empty name counts as none.
  if (name && *name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return KelRegisterHandle(new JobObject);
}

BOOL SetInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS infoClass, LPVOID info, DWORD length) {
  JobObject* object = JobOf(job);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  if (infoClass != JobObjectExtendedLimitInformation || !info ||
      length < sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION))
    return Fail(ERROR_INVALID_PARAMETER);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  std::memcpy(&limits, info, sizeof limits);
  object->SetLimitFlags(limits.BasicLimitInformation.LimitFlags);
  return TRUE;
}

BOOL AssignProcessToJobObject(HANDLE job, HANDLE process) {
  JobObject* object = JobOf(job);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  std::shared_ptr<KelChildProcess> child = KelChildOfProcessHandle(process);
  if (!child) return Fail(ERROR_INVALID_HANDLE);
  object->Add(std::move(child));
  return TRUE;
}

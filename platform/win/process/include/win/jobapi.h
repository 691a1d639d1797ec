// Job objects over process groups. Every process assigned to a job leads a process
// group of its own (CreateProcessW makes it so); with the limit flag
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, closing the job's handle sends SIGKILL to each
// of those groups, which ends the process and anything it started that stayed in its
// group. Processes are not reaped by the job; their own handles do that.
//
// Threads: any. Failures answer FALSE (or null) with the last error set.
#pragma once

#include <win/handleapi.h>
#include <win/windef.h>

#include <cstddef>
#include <cstdint>

struct SECURITY_ATTRIBUTES;

enum JOBOBJECTINFOCLASS { JobObjectExtendedLimitInformation = 9 };

constexpr DWORD JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE = 0x2000;

// Only LimitFlags is read; the other fields are kept for the callers' sake.
struct JOBOBJECT_BASIC_LIMIT_INFORMATION {
  int64_t PerProcessUserTimeLimit;
  int64_t PerJobUserTimeLimit;
  DWORD LimitFlags;
  std::size_t MinimumWorkingSetSize;
  std::size_t MaximumWorkingSetSize;
  DWORD ActiveProcessLimit;
  ULONG_PTR Affinity;
  DWORD PriorityClass;
  DWORD SchedulingClass;
};

struct IO_COUNTERS {
  uint64_t ReadOperationCount;
  uint64_t WriteOperationCount;
  uint64_t OtherOperationCount;
  uint64_t ReadTransferCount;
  uint64_t WriteTransferCount;
  uint64_t OtherTransferCount;
};

struct JOBOBJECT_EXTENDED_LIMIT_INFORMATION {
  JOBOBJECT_BASIC_LIMIT_INFORMATION BasicLimitInformation;
  IO_COUNTERS IoInfo;
  std::size_t ProcessMemoryLimit;
  std::size_t JobMemoryLimit;
  std::size_t PeakProcessMemoryUsed;
  std::size_t PeakJobMemoryUsed;
};

// A new unnamed job (named jobs are not supported: ERROR_INVALID_PARAMETER).
HANDLE CreateJobObjectW(SECURITY_ATTRIBUTES* attributes, LPCWSTR name);
// Sets the limit flags from a JOBOBJECT_EXTENDED_LIMIT_INFORMATION of the given size;
// flags other than JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE are kept and have no effect.
BOOL SetInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS infoClass, LPVOID info, DWORD length);
// Adds a process started by CreateProcessW to the job.
BOOL AssignProcessToJobObject(HANDLE job, HANDLE process);

// Child processes: CreateProcessW starts a program with posix_spawn (never through a
// shell: the command line is split by the Windows rules into the program's argument
// vector), in a process group of its own so that a job can end it together with
// everything it started. Handles are closed with CloseHandle.
//
// Threads: any. A process handle may be waited on from several threads at once.
// Failures answer FALSE (or WAIT_FAILED) with the last error set; nothing throws.
#pragma once

#include <win/handleapi.h>
#include <win/windef.h>

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;

constexpr DWORD CREATE_NO_WINDOW = 0x08000000;  // accepted; there are no consoles here

struct SECURITY_ATTRIBUTES;

// The start-up record: the caller zeroes it and sets cb. Nothing in it is used here.
struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwFlags;
  WORD wShowWindow;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // a token for the main thread; only CloseHandle applies
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Starts applicationName (a path; with a null name the first argument of the command
// line, searched on PATH) with the arguments of commandLine. Only the caller's
// environment (environment null) is supported; currentDirectory null keeps the
// caller's. The child inherits the caller's open descriptors that are not close-on-exec
// and starts with default signal handling and an empty signal mask.
// FALSE with ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED or ERROR_INVALID_PARAMETER when
// the program cannot be started, and with ERROR_NO_UNICODE_TRANSLATION when an argument,
// the program or the folder holds what UTF-8 cannot carry (a lone surrogate);
// *processInformation is then zeroed.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                    SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation);

// Waits for a process to end: WAIT_OBJECT_0 once it has ended, WAIT_TIMEOUT when the
// time ran out first, WAIT_FAILED for a handle that is not a process.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// STILL_ACTIVE while it runs; its exit status once it ended; 128 + the signal number
// when a signal ended it (a job's kill included), so a killed process never reads as
// a success.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

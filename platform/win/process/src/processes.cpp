#include <win/processthreadsapi.h>

#include <win/processenv.h>

#include "child_process_p.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// A lone surrogate refuses the start rather than pass an empty argument or name.
bool ToUtf8(LPCWSTR text, std::string& out) {
  return KelWideToUtf8(text, &out);
}

bool SplitArguments(LPCWSTR commandLine, std::vector<std::string>& args) {
  if (!commandLine) return true;
  int count = 0;
  const KelLocalMemory<LPWSTR> argv(CommandLineToArgvW(commandLine, &count));
  if (!argv) return true;
  args.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    if (!ToUtf8(argv.get()[i], args[static_cast<size_t>(i)])) return false;
  return true;
}

DWORD ErrorFromSpawn(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ENOEXEC:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

// Owners of the spawn attribute and file-action records.
struct SpawnAttributes {
  posix_spawnattr_t value;
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
};

struct SpawnActions {
  posix_spawn_file_actions_t value;
  SpawnActions() { posix_spawn_file_actions_init(&value); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&value); }
};

// Own process group (so a job can end the whole tree), default signal handling and an
// empty mask: the caller's threads may block or ignore signals the child needs.
void PrepareAttributes(posix_spawnattr_t& attributes) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal = 1; signal < 32; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) sigaddset(&defaults, signal);
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// A token for the main thread: Windows hands out a thread handle with every process.
class ThreadToken : public KelKernelObject {};

BOOL Fail(DWORD error, PROCESS_INFORMATION* info) {
  if (info) *info = PROCESS_INFORMATION{};
  SetLastError(error);
  return FALSE;
}

}  // namespace

bool KelChildProcess::ReapOnce(bool block) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  std::lock_guard<std::mutex> guard(lock_);
  reaped_ = true;
  // Someone else reaped it (SIGCHLD ignored, a stray waitpid): it ended, how is unknown.
  status_ = got == pid_ ? status : (W_EXITCODE(0, SIGKILL));
  return true;
}

bool KelChildProcess::Wait(DWORD milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> guard(lock_);
  while (!reaped_) {
    if (reaping_) {
      if (milliseconds == INFINITE) {
        ended_.wait(guard);
      } else if (ended_.wait_until(guard, deadline) == std::cv_status::timeout && !reaped_) {
        return false;
      }
      continue;
    }
    reaping_ = true;
    guard.unlock();
    const bool ended = ReapOnce(milliseconds == INFINITE);
    guard.lock();
    reaping_ = false;
    ended_.notify_all();
    if (ended || reaped_) break;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Polled: a child's end wakes no condition variable.
    ended_.wait_for(guard, std::chrono::milliseconds(2));
  }
  return true;
}

bool KelChildProcess::HasEnded() {
  return Wait(0);
}

DWORD KelChildProcess::ExitCode() {
  if (!HasEnded()) return STILL_ACTIVE;
  std::lock_guard<std::mutex> guard(lock_);
  if (WIFEXITED(status_)) return static_cast<DWORD>(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) return 128u + static_cast<DWORD>(WTERMSIG(status_));
  return STILL_ACTIVE;
}

void KelChildProcess::KillGroup() {
  // The group outlives its leader while anything it started stays in it, so this also
  // reaches a converter's helpers after the converter itself has been reaped.
  killpg(pid_, SIGKILL);
}

KelProcessObject::~KelProcessObject() {
  if (!child_ || child_->HasEnded()) return;
  std::shared_ptr<KelChildProcess> child = child_;
  try {
    std::thread([child] { child->Wait(INFINITE); }).detach();
  } catch (const std::system_error&) {
    // No thread to reap it on: the child stays a zombie once it ends, until this process does.
  }
}

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, SECURITY_ATTRIBUTES*,
                    SECURITY_ATTRIBUTES*, BOOL, DWORD, LPVOID environment, LPCWSTR currentDirectory,
                    STARTUPINFOW*, PROCESS_INFORMATION* info) {
  if (!info || environment) return Fail(ERROR_INVALID_PARAMETER, info);
  std::vector<std::string> args;
  std::string program;
  if (!SplitArguments(commandLine, args) || (applicationName && !ToUtf8(applicationName, program)))
    return Fail(ERROR_NO_UNICODE_TRANSLATION, info);
  if (!applicationName && !args.empty()) program = args.front();
  if (program.empty()) return Fail(ERROR_INVALID_PARAMETER, info);
  if (args.empty()) args.push_back(program);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  PrepareAttributes(attributes.value);
  SpawnActions actions;
  if (currentDirectory) {
    std::string folder;
    if (!ToUtf8(currentDirectory, folder)) return Fail(ERROR_NO_UNICODE_TRANSLATION, info);
    if (posix_spawn_file_actions_addchdir_np(&actions.value, folder.c_str()) != 0)
      return Fail(ERROR_INVALID_PARAMETER, info);
  }
  pid_t pid = 0;
  const int error = applicationName ? posix_spawn(&pid, program.c_str(), &actions.value,
                                                  &attributes.value, argv.data(), environ)
                                    : posix_spawnp(&pid, program.c_str(), &actions.value,
                                                   &attributes.value, argv.data(), environ);
  if (error != 0) return Fail(ErrorFromSpawn(error), info);

  info->hProcess = KelRegisterHandle(new KelProcessObject(std::make_shared<KelChildProcess>(pid)));
  info->hThread = KelRegisterHandle(new ThreadToken);
  info->dwProcessId = static_cast<DWORD>(pid);
  info->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

namespace {

// The child behind a process handle, held for the length of a call even if the handle
// is closed meanwhile.
std::shared_ptr<KelChildProcess> ChildOf(HANDLE handle) {
  auto* object = dynamic_cast<KelProcessObject*>(KelLookupHandle(handle));
  return object ? object->child() : nullptr;
}

}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  std::shared_ptr<KelChildProcess> child = ChildOf(handle);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return child->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
  std::shared_ptr<KelChildProcess> child = ChildOf(process);
  if (!child || !exitCode) {
    SetLastError(child ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = child->ExitCode();
  return TRUE;
}

std::shared_ptr<KelChildProcess> KelChildOfProcessHandle(HANDLE handle) {
  return ChildOf(handle);
}

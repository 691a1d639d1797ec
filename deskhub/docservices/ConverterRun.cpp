#include "docservices/ConverterRun.h"

#include <tessel/File.h>

#include <win/jobapi.h>
#include <win/processenv.h>
#include <win/processthreadsapi.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace NSConverterRun {
namespace {

// Closes a kernel handle of the Windows layer when it goes.
struct CHandle {
  HANDLE value = nullptr;
  CHandle() = default;
  explicit CHandle(HANDLE handle) : value(handle) {}
  ~CHandle() {
    if (value) CloseHandle(value);
  }
  CHandle(const CHandle&) = delete;
  CHandle& operator=(const CHandle&) = delete;
};

// A job that kills its processes when it closes; null when one cannot be made, and the
// converter then runs without one.
HANDLE MakeKillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

std::wstring QuotedArgument(const std::wstring& argument) {
  const KelLocalMemory<wchar_t> quoted(KelQuoteArgumentW(argument.c_str()));
  return quoted ? std::wstring(quoted.get()) : std::wstring(L"\"\"");
}

// Waits for the process; answers false when the stop was asked first and the job has
// ended the converter.
bool WaitForEnd(CHandle& process, CHandle& job, const StopAsked& stopAsked) {
  constexpr DWORD kPollMilliseconds = 100;
  for (;;) {
    const DWORD waited =
        WaitForSingleObject(process.value, stopAsked ? kPollMilliseconds : INFINITE);
    if (waited != WAIT_TIMEOUT) return true;
    if (!job.value || !stopAsked()) continue;
    CloseHandle(job.value);
    job.value = nullptr;
    // Killed: its end comes at once, and the wait reaps it.
    WaitForSingleObject(process.value, INFINITE);
    return false;
  }
}

int Run(const std::wstring& converter, const std::wstring& taskFile, const StopAsked& stopAsked) {
  const std::wstring program = converter + kKelExecutableSuffix;
  // The task path travels quoted by the same rules the program's start-up splits by, so
  // no character of it can add or change an argument.
  std::wstring commandLine = L"fmtconv " + QuotedArgument(taskFile);
  CHandle job(MakeKillOnCloseJob());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &info))
    return kNotStarted;
  CHandle process(info.hProcess);
  CHandle thread(info.hThread);
  if (job.value) AssignProcessToJobObject(job.value, process.value);
  if (!WaitForEnd(process, job, stopAsked)) return kStopped;
  DWORD code = 0;
  if (WaitForSingleObject(process.value, 0) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.value, &code))
    return kNotStarted;
  return static_cast<int>(code);
}

void AppendErrorLog(const std::wstring& folder, int code, const std::wstring& taskFile) {
  std::string task;
  if (!NSFile::CFileBinary::ReadAllTextUtf8A(taskFile, task)) task.clear();
  const std::string record = ErrorLogRecord(code, task);
  NSFile::CFileBinary log;
  if (!log.OpenFileNative(folder + L"/errors.log", L"a+b")) return;
  log.WriteFile(record.data(), static_cast<unsigned long>(record.size()));
  log.CloseFile();
}

// Built in one pass: blanking in place would move the rest of the text at each value.
void RedactElement(std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  size_t at = text.find(open);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (; at != std::string::npos; at = text.find(open, copied)) {
    const size_t start = at + open.size();
    out.append(text, copied, start - copied);
    out += "***";
    // A value without its end tag is blanked to the end: nothing of it may show.
    copied = std::min(text.find(close, start), text.size());
  }
  out.append(text, copied, std::string::npos);
  text.swap(out);
}

}  // namespace

std::string RedactPasswords(std::string taskUtf8) {
  RedactElement(taskUtf8, "m_sPassword");
  RedactElement(taskUtf8, "m_sSavePassword");
  return taskUtf8;
}

std::string ErrorLogRecord(int code, const std::string& taskUtf8) {
  std::string record(56, '-');
  record += "\nerror: " + std::to_string(code) + "\nxml:\n";
  record += RedactPasswords(taskUtf8);
  record += "\n\n";
  return record;
}

int RunConverter(const std::wstring& converter, const std::wstring& taskFile, bool logging,
                 const std::wstring& logFolder, const StopAsked& stopAsked) {
  const int code = Run(converter, taskFile, stopAsked);
  if (logging && code != 0 && code != kStopped)
    AppendErrorLog(logFolder.empty() ? NSFile::GetDirectoryName(taskFile) : logFolder, code,
                   taskFile);
  return code;
}

int RunConverter(const std::wstring& converter, const CTaskFile& taskFile, bool logging,
                 const StopAsked& stopAsked) {
  return RunConverter(converter, taskFile.Path(), logging, taskFile.Folder(), stopAsked);
}

}  // namespace NSConverterRun

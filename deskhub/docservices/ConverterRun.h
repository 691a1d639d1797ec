// Runs the converter program on one task file, and the task files themselves.
//
// RunConverter blocks the calling thread (a converter thread) until the converter has
// ended. The converter runs in a job that ends it, and whatever it started, when the
// run is over. Runs on different threads are independent.
#pragma once

#include <functional>
#include <string>

namespace NSConverterRun {

// The answer of a run whose converter could not be started (or whose end could not be
// observed): a failure, never 0.
constexpr int kNotStarted = -1;
// The answer of a run ended because its thread was asked to stop: a failure, never 0.
constexpr int kStopped = -2;

// Asked every 100 ms while the converter runs; true ends the run at once.
using StopAsked = std::function<bool()>;

// A task file written for one run and removed when the object goes. Tasks that carry a
// password (m_sPassword, m_sSavePassword) are written into a private folder of their
// own (mode 0700) made inside the given folder; every task file is written with mode
// 0600. One thread.
class CTaskFile {
 public:
  CTaskFile() = default;
  ~CTaskFile();
  CTaskFile(const CTaskFile&) = delete;
  CTaskFile& operator=(const CTaskFile&) = delete;

  // Writes the text as UTF-8 with a byte-order mark as folder/name (or
  // folder/<private>/name). False when it could not be written, or the text is empty (a
  // task its builder refused); nothing is left then.
  bool Write(const std::wstring& folder, const std::wstring& name, const std::wstring& text);
  // Leaves the file in place for debugging; a task with a password is removed anyway.
  void Keep() { m_bKeep = true; }
  const std::wstring& Path() const { return m_sPath; }
  // The folder given to Write: where the error log of its runs belongs.
  const std::wstring& Folder() const { return m_sFolder; }
  bool HasPassword() const { return !m_sPrivateFolder.empty(); }

 private:
  std::wstring m_sFolder;
  std::wstring m_sPrivateFolder;
  std::wstring m_sPath;
  bool m_bKeep = false;
};

// Runs `converter` (the path without the program suffix; callers pass the converter
// folder + "/fmtconv") with the task file as its only argument and answers its exit
// code, or kNotStarted. With logging, a run that does not answer 0 appends a record to
// "errors.log" in `logFolder` (the task file's folder when empty); the passwords of the
// task are not written there. When `stopAsked` answers true the job ends the converter
// (a converter stuck on a document would otherwise hold a view's close forever) and the
// answer is kStopped, which is not logged; without a job the run waits on.
int RunConverter(const std::wstring& converter, const std::wstring& taskFile, bool logging,
                 const std::wstring& logFolder = std::wstring(),
                 const StopAsked& stopAsked = StopAsked());
int RunConverter(const std::wstring& converter, const CTaskFile& taskFile, bool logging,
                 const StopAsked& stopAsked = StopAsked());

// The record of one failed run: a line of 56 '-', "error: " and the code in signed
// decimal, "xml:", the task's UTF-8 text with the passwords blanked, two line feeds.
std::string ErrorLogRecord(int code, const std::string& taskUtf8);
// The task text with the values of m_sPassword and m_sSavePassword replaced by "***".
std::string RedactPasswords(std::string taskUtf8);

}  // namespace NSConverterRun

// fmtconv TASKFILE: the stand-in converter (see README.md for what it does and how
// tests steer it).
#include "Conversions.h"

#include <tessel/File.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An unset variable and one set to nothing both come back as an empty string, which main reads as
// "switched off".
std::wstring Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(value) : std::wstring();
}

unsigned Mode(const std::wstring& path) {
  struct stat info {};
  const std::string native = NSFile::CUtf8Converter::GetUtf8StringFromUnicode(path);
  // Only the permission, set-id and sticky bits are kept; a path that cannot be examined counts as
  // 0.
  return stat(native.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

void Record(const std::wstring& folder, const std::wstring& taskFile) {
  NSFile::CFileBinary::Copy(taskFile, folder + L"/task.xml");
  char modes[64];
  // Modes are taken from the original file and its folder, not from the copy, and written in
  // octal: a 0600 file in a 0700 folder gives "file 600 folder 700".
  std::snprintf(modes, sizeof modes, "file %o folder %o\n", Mode(taskFile),
                Mode(NSFile::GetDirectoryName(taskFile)));
  NSFile::CFileBinary::SaveToFile(folder + L"/task-modes.txt",
                                  NSFile::CUtf8Converter::GetUnicodeFromCharPtr(modes));
}

void LeaveChild(const std::wstring& pidFile) {
  const pid_t child = fork();
  if (child == 0) {
    // pause returns after a handled signal, so the loop keeps the child alive until something
    // kills it; the parent goes on to write its pid.
    for (;;) pause();
  }
  NSFile::CFileBinary::SaveToFile(pidFile, std::to_wstring(child));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::wstring taskFile = NSFile::CUtf8Converter::GetUnicodeStringFromUTF8(argv[1]);
  const std::wstring record = Environment("KEL_FMTCONV_RECORD");
  if (!record.empty()) Record(record, taskFile);
  const std::wstring pidFile = Environment("KEL_FMTCONV_LEAVE_CHILD");
  if (!pidFile.empty()) LeaveChild(pidFile);

  FmtconvTask task;
  // The task is read before the forced exit code is considered, because a forced failure still
  // writes to task.to.
  if (!ReadFmtconvTask(taskFile, task)) return 3;
  const int exitCode =
      std::atoi(std::getenv("KEL_FMTCONV_EXIT") ? std::getenv("KEL_FMTCONV_EXIT") : "0");
  if (exitCode != 0) {
    NSFile::CFileBinary::SaveToFile(task.to, L"failed run");
    return exitCode;
  }
  return RunFmtconvTask(task);
}

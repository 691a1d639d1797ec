// The work of the stand-in converter: what it does with one task.
#pragma once

#include <string>

struct FmtconvTask {
  std::wstring from;
  std::wstring to;
  int formatTo = 0;
  std::wstring tempDir;
};

// Reads the task file; false when it is not a task.
bool ReadFmtconvTask(const std::wstring& path, FmtconvTask& task);
// 0 when the target was written; 80 when the source cannot be read, 81 when the
// target cannot be written.
int RunFmtconvTask(const FmtconvTask& task);

// Test support: a file held open by another process, the way an editor of another
// program holds a document. For test programs only.
#pragma once

#include <win/fileapi.h>

#include <sys/types.h>
#include <string>

class KelFileHeldByOtherProcess {
 public:
  // Forks a child that opens path with CreateFileW and holds it until destruction.
  KelFileHeldByOtherProcess(const std::wstring& path, DWORD access, DWORD share);
  // Lets the child go and waits for it.
  ~KelFileHeldByOtherProcess();
  KelFileHeldByOtherProcess(const KelFileHeldByOtherProcess&) = delete;
  KelFileHeldByOtherProcess& operator=(const KelFileHeldByOtherProcess&) = delete;

  // True when the child's open succeeded.
  bool held() const { return held_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool held_ = false;
};

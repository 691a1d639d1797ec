/*
 * Forks a child that opens the file, reports success as one byte over a pipe, then blocks on a
 * second pipe until the destructor closes its write end, so the hold belongs to a separate
 * process.
 */
#include "HeldFile.h"

#include <sys/wait.h>
#include <unistd.h>

KelFileHeldByOtherProcess::KelFileHeldByOtherProcess(const std::wstring& path, DWORD access,
                                                     DWORD share) {
  int ready[2], go[2];
  if (pipe(ready) != 0) return;
  if (pipe(go) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    // Without this close the child's own copy of the write end would keep its read from ever
    // seeing end of file.
    close(go[1]);
    HANDLE h = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
    char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
    (void)!write(ready[1], &c, 1);
    (void)!read(go[0], &c, 1);  // until the parent closes its end
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  release_ = go[1];
  char c = 'n';
  held_ = child_ > 0 && read(ready[0], &c, 1) == 1 && c == 'y';
  close(ready[0]);
}

KelFileHeldByOtherProcess::~KelFileHeldByOtherProcess() {
  if (release_ >= 0) close(release_);
  if (child_ > 0) waitpid(child_, nullptr, 0);
}

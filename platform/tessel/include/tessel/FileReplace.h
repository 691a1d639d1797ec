// Replacing a file as one step: the new content goes to a temporary file created exclusively,
// under a random name, in the target's own folder; it is flushed to disk and renamed over the
// target, so a reader sees either the whole old file or the whole new one, and a crash or a
// failure at any step leaves the old file as it was and no temporary file behind.
//
// The folder is opened once and every later step works inside that open folder, so a folder
// or a name swapped meanwhile cannot send the write elsewhere: the last step renames over the
// name, and a rename replaces whatever link is there, it never writes through one.
//
// A target that is a symbolic link (or a chain of them) is followed by default: the file it
// points to is replaced and the link stays a link (documents a user names). As the kernel does
// for opens, a link in a sticky folder anyone may write (/tmp) is followed only when it is the
// process's own or the folder owner's. A file a program keeps in its own folder (OwnFile) is
// never followed: a link in its place is itself replaced by the new file. The new file keeps
// the old one's permission bits (and its owner and group where the process may set them)
// unless the rules fix the mode; a new target gets 0666 less the umask, or the mode the caller
// names. No name is ever opened or given a mode: the old file's inode, and every other name it
// has (hard links), stay as they were. A folder the process cannot create files in refuses the
// replace, even when the old file itself is writable.
//
// Every function answers an EFileReplace; nothing throws. A CFileReplacement belongs to one
// thread; separate objects may be used from any threads. Two replaces of one target at once
// both succeed, and the last rename wins.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <sys/stat.h>

namespace NSFile {

enum class EFileReplace {
  Done = 0,
  BadTarget,          // empty path, a folder, not a regular file, or a link not followed
  TooManyLinks,       // a loop of symbolic links, or more than 40 in a row
  CannotCreate,       // no temporary file in the folder: read-only, missing or full
  WriteFailed,        // the writer or a write failed, or the temporary file was swapped
  SyncFailed,         // the new content could not be flushed to disk
  PermissionsFailed,  // the old permissions could not be given to the new file
  RenameFailed,       // the rename over the target was refused
  AlreadyCommitted    // Commit called a second time
};

// A short English name of the code ("done", "cannot create", ...) for logs and test output.
const char* FileReplaceName(EFileReplace code);

// What a replace does with the target's name.
struct SFileReplaceRules {
  int newFileMode = -1;        // mode of a new target (-1: 0666 less the umask)
  bool fixedMode = false;      // the new file gets newFileMode even over an old file
  bool followLinks = true;     // false: a link in the target's place is replaced itself
};

// The rules for a file a program keeps in its own folder (settings, cookies, keys): never
// followed out of the folder, always of this mode.
inline SFileReplaceRules OwnFile(int mode) {
  return SFileReplaceRules{mode, true, false};
}

// One replace in steps, for writers that need the temporary file's path (a library that opens
// the file itself) or write in several parts. The destructor removes the temporary file unless
// Commit succeeded.
class CFileReplacement {
 public:
  // Resolves the target and creates the temporary file; Status() tells whether that worked.
  // `newFileMode` is the mode of a target that does not exist yet (-1: 0666 less the umask).
  explicit CFileReplacement(const std::wstring& target, int newFileMode = -1);
  CFileReplacement(const std::wstring& target, const SFileReplaceRules& rules);
  ~CFileReplacement();
  CFileReplacement(const CFileReplacement&) = delete;
  CFileReplacement& operator=(const CFileReplacement&) = delete;

  // Done while the replace can go on; else the first failure.
  EFileReplace Status() const { return m_eStatus; }
  // errno of the first failing system call, 0 when none failed.
  int SystemError() const { return m_nErrno; }
  // The file to write: empty once the construction failed. Writers open it by this path and
  // write it from the start (truncating is fine); they must not remove or rename it.
  const std::wstring& TemporaryPath() const { return m_sTemporary; }
  // The file that will be replaced, symbolic links followed when the rules follow them.
  const std::wstring& ResolvedTarget() const { return m_sResolved; }

  // The temporary file's open descriptor (-1 once the construction failed), for writers that
  // write through it themselves; it stays the replacement's to close.
  int Descriptor() const { return m_nDescriptor; }
  // Appends bytes through the replacement's own descriptor; false (and WriteFailed) on error.
  bool Write(const void* data, size_t size);
  // Has the system start writing what the file holds so far to disk, without waiting, so that
  // Commit's flush finds less left to do while the writer still has other work.
  void StartWriteback();
  // Marks the content as bad (the caller's writer failed): Commit will refuse.
  void Fail() { SetFailure(EFileReplace::WriteFailed, 0); }
  // Flushes the temporary file, gives it the target's permissions and renames it over the
  // target. Answers Done, or the failure (the target then is untouched).
  EFileReplace Commit();

 private:
  void SetFailure(EFileReplace code, int error);
  void Open(const std::wstring& target);
  bool GiveMode(const struct stat& held);

  EFileReplace m_eStatus = EFileReplace::Done;
  int m_nErrno = 0;
  int m_nDescriptor = -1;
  int m_nFolder = -1;  // the target's folder, open for the whole replace
  SFileReplaceRules m_oRules;
  bool m_bCommitted = false;
  std::wstring m_sResolved;
  std::wstring m_sTemporary;
  std::string m_sLeaf;       // the target's name in the folder
  std::string m_sTempName;   // the temporary file's name in the folder
};

// Replaces the target with these bytes.
EFileReplace ReplaceFileContent(const std::wstring& target, const void* data, size_t size,
                                int newFileMode = -1);
EFileReplace ReplaceFileContent(const std::wstring& target, const void* data, size_t size,
                                const SFileReplaceRules& rules);
// Replaces the target with what `write` puts into the temporary file whose path it is given;
// `write` answers false when it failed, and the target is then left as it was.
EFileReplace ReplaceFileWith(const std::wstring& target,
                             const std::function<bool(const std::wstring& temporary)>& write,
                             int newFileMode = -1);
EFileReplace ReplaceFileWith(const std::wstring& target,
                             const std::function<bool(const std::wstring& temporary)>& write,
                             const SFileReplaceRules& rules);

// Replaces the target with a copy of the regular file `source` (read from the file opened: a
// folder, a FIFO or a device is no source); WriteFailed when the source cannot be read whole.
EFileReplace ReplaceFileWithCopy(const std::wstring& target, const std::wstring& source,
                                 int newFileMode = -1);
EFileReplace ReplaceFileWithCopy(const std::wstring& target, const std::wstring& source,
                                 const SFileReplaceRules& rules);

}  // namespace NSFile

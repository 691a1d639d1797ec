/*
 * Answers the folder queries from one process-wide, mutex-guarded record that the setters change
 * and the reset call restores.
 */
#include <win/shlobj.h>

#include <cstring>
#include <map>
#include <mutex>

namespace {

const char* const defaultWindowsFolder = "C:\\Windows";

struct Folders {
  std::mutex lock;
  std::map<int, std::string> special;
  std::string windows = defaultWindowsFolder;
};

Folders& TheFolders() {
  static Folders* folders = new Folders;  // outlives static destructors
  return *folders;
}

}  // namespace

BOOL SHGetSpecialFolderPathA(HWND, LPSTR path, int csidl, BOOL) {
  if (!path) return FALSE;
  // Cleared before the lookup, so a FALSE answer leaves an empty string. The size test below is
  // strict because the terminator needs the last of the MAX_PATH bytes.
  path[0] = '\0';
  Folders& folders = TheFolders();
  std::lock_guard<std::mutex> guard(folders.lock);
  auto it = folders.special.find(csidl);
  // The caller's buffer holds MAX_PATH bytes.
  if (it == folders.special.end() || it->second.size() >= MAX_PATH) return FALSE;
  std::memcpy(path, it->second.c_str(), it->second.size() + 1);
  return TRUE;
}

UINT GetSystemWindowsDirectoryA(LPSTR buffer, UINT size) {
  Folders& folders = TheFolders();
  std::lock_guard<std::mutex> guard(folders.lock);
  const UINT length = static_cast<UINT>(folders.windows.size());
  // "C:\Windows" has 10 characters: a size of 10 writes nothing and answers 11, a size of 11
  // copies and answers 10. A result not below size therefore means nothing was copied.
  if (!buffer || size <= length) return length + 1;
  std::memcpy(buffer, folders.windows.c_str(), length + 1);
  return length;
}

void KelSetSpecialFolder(int csidl, const std::string& path) {
  Folders& folders = TheFolders();
  std::lock_guard<std::mutex> guard(folders.lock);
  if (path.empty())
    folders.special.erase(csidl);
  else
    folders.special[csidl] = path;
}

void KelSetWindowsFolder(const std::string& path) {
  Folders& folders = TheFolders();
  std::lock_guard<std::mutex> guard(folders.lock);
  folders.windows = path;
}

void KelResetShellFolders() {
  Folders& folders = TheFolders();
  std::lock_guard<std::mutex> guard(folders.lock);
  folders.special.clear();
  folders.windows = defaultWindowsFolder;
}

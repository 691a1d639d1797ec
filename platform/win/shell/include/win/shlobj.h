// The shell and system-folder calls the PDF reader makes to find the fonts
// folder, over settable folders. Nothing is set by default: on Linux there is no
// Windows folder, so SHGetSpecialFolderPathA fails and GetSystemWindowsDirectoryA
// answers "C:\Windows" (which opens nothing), until a test or host sets them.
// Thread-safe.
#pragma once

#include <win/windef.h>

#include <string>

constexpr int CSIDL_FONTS = 0x14;

// The folder of a CSIDL id; FALSE with an empty path when none is set.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
// Copies the Windows folder; answers its length, or the size needed (with the
// terminator) when the buffer is too small.
UINT GetSystemWindowsDirectoryA(LPSTR buffer, UINT size);

// --- the settable folders (not Windows calls) ---
// An empty path removes the folder.
void KelSetSpecialFolder(int csidl, const std::string& path);
void KelSetWindowsFolder(const std::string& path);
// Back to the defaults: no special folders, "C:\Windows".
void KelResetShellFolders();

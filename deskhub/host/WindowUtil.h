// Small window and file utilities shared by the browser shell and the views.
// Threads: any; ScreenScaleFactor caches its first answer for the process.
#pragma once

#include <win/windef.h>
#include <win/winuser.h>

#include <string>

// Stores value in the window's user data (null clears it). A failing store stops
// the process with a "Check failed: " log entry.
void SetWindowUserData(HWND hwnd, void* value);
// The stored value, or null.
void* GetWindowUserData(HWND hwnd);
// Installs proc and answers the previous procedure; a window without a procedure,
// or a failing store, stops the process.
WNDPROC ReplaceWindowProcedure(HWND hwnd, WNDPROC proc);

// Horizontal logical pixels per inch of the screen / 96, measured once.
float ScreenScaleFactor();
// value * factor, rounded down.
int ScaleToDevicePixels(int value, float factor);

// 0 free (or missing), 1 read-only, 2 in use by another process (or not writable).
int GetFileLockState(const std::wstring& path);

// "07" for 7, "12" for 12.
std::wstring FormatTwoDigits(int value);

// Stops the process with the fatal log entry "Check failed: <condition>. " and the
// source position. Impossible window-API failures only.
[[noreturn]] void KelCheckFailed(const char* condition, const char* file, int line);

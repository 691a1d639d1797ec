/*
 * Thin helpers over the Win32 calls for window data, window procedures, screen scale and file
 * state. The two window setters end the process through KelCheckFailed when a call fails, so their
 * callers get no error to handle.
 */
#include "WindowUtil.h"

#include <tessel/NativePath.h>
#include <win/display.h>
#include <win/fileapi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

void KelCheckFailed(const char* condition, const char* file, int line) {
  // Written even though the browser's own log is disabled: the process stops here.
  std::fprintf(stderr, "[FATAL:%s(%d)] Check failed: %s. \n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

void SetWindowUserData(HWND hwnd, void* value) {
  // SetWindowLongPtrW returns the previous value, which may rightly be 0. Only a last error
  // cleared beforehand tells that 0 from a failure.
  SetLastError(ERROR_SUCCESS);
  LONG_PTR result = SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(value));
  if (result == 0 && GetLastError() != ERROR_SUCCESS)
    KelCheckFailed("result != 0 || GetLastError() == ERROR_SUCCESS", __FILE__, __LINE__);
}

void* GetWindowUserData(HWND hwnd) {
  return reinterpret_cast<void*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

WNDPROC ReplaceWindowProcedure(HWND hwnd, WNDPROC proc) {
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
  if (!old) KelCheckFailed("old != NULL", __FILE__, __LINE__);
  SetLastError(ERROR_SUCCESS);
  LONG_PTR result = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  if (result == 0 && GetLastError() != ERROR_SUCCESS)
    KelCheckFailed("result != 0 || GetLastError() == ERROR_SUCCESS", __FILE__, __LINE__);
  return old;
}

float ScreenScaleFactor() {
  // Measured once, on the first call; later DPI changes are not seen. 144 dpi gives 1.5.
  static float scale = [] {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<float>(dpi) / 96.0f;
  }();
  return scale;
}

int ScaleToDevicePixels(int value, float factor) {
  // Floor rounds downwards for negative values too: -3 at 1.5 is -4.5 and gives -5, where a bare
  // cast would give -4.
  return static_cast<int>(std::floor(static_cast<float>(value) * factor));
}

int GetFileLockState(const std::wstring& path) {
  // A NUL would end the C string early, at another file: such a path names none (state 0).
  if (!NSFile::IsWholeNativePath(path)) return 0;
  // Share mode 0 makes the open fail while another handle has the file open for reading or
  // writing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return 0;
  }
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  // The open failed although the file exists: 1 means it is marked read-only, 2 any other reason.
  return (attributes & FILE_ATTRIBUTE_READONLY) ? 1 : 2;
}

std::wstring FormatTwoDigits(int value) {
  std::wstring text = std::to_wstring(value);
  return value <= 9 ? L"0" + text : text;
}

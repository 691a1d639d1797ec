// Monitors as the DPI services see them: their rectangles and device names, the
// display devices behind each, the DPI calls that newer systems have, and the
// version of the system. Built on the display table of <win/display.h>: monitor i
// (0-based) is "\\.\DISPLAYi+1", and the monitors stand side by side from x = 0 in
// table order.
#pragma once

#include <win/display.h>
#include <win/windef.h>

#include <string>
#include <vector>

typedef char CHAR;

constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFOEXA {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  CHAR szDevice[32];
};

// cbSize must be sizeof(MONITORINFOEXA); FALSE for an unknown monitor.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFOEXA* info);

typedef BOOL (*MONITORENUMPROC)(HMONITOR monitor, HDC dc, RECT* rect, LPARAM data);
// Calls back once per monitor in table order until the callback answers FALSE.
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC callback, LPARAM data);

constexpr DWORD DISPLAY_DEVICE_ACTIVE = 0x1;
constexpr DWORD DISPLAY_DEVICE_ATTACHED = 0x2;

struct DISPLAY_DEVICEA {
  DWORD cb;
  CHAR DeviceName[32];
  CHAR DeviceString[128];
  DWORD StateFlags;
  CHAR DeviceID[128];
  CHAR DeviceKey[128];
};

// The index-th display device of an adapter's device name; FALSE past the last.
BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* info, DWORD flags);

// The effective dpi of the window's monitor (every window lies on the primary one).
UINT GetDpiForWindow(HWND window);

typedef HANDLE DPI_AWARENESS_CONTEXT;
#define DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 \
  (reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<intptr_t>(-4)))
// Non-zero when the context is accepted (see KelSetAwarenessContextRefused).
BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);

struct RTL_OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
// Fills the version (see KelSetSystemVersion); 0 on success.
LONG RtlGetVersion(RTL_OSVERSIONINFOW* info);

// Modules and entry points: LoadLibraryA knows "SHCore.dll" and "User32.dll",
// GetModuleHandleA "ntdll"; GetProcAddress answers the calls above (and
// GetDpiForMonitor, SetProcessDpiAwareness) unless a test marked them missing.
typedef void (*FARPROC)();
HMODULE LoadLibraryA(LPCSTR name);
HMODULE GetModuleHandleA(LPCSTR name);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// --- the settable part (not Windows calls); each is thread-safe ---
struct KelDisplayDevice {
  std::string deviceId;  // "MONITOR\\<model>\\<driver key>"
  DWORD stateFlags = DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED;
};
// The display devices of one monitor device name ("\\.\DISPLAY1", ...).
void KelSetDisplayDevices(const std::string& deviceName,
                          const std::vector<KelDisplayDevice>& devices);
// Entry points named here are missing from GetProcAddress; a module whose every
// listed entry point is missing still loads. Empty: all present.
void KelSetMissingEntryPoints(const std::vector<std::string>& names);
void KelSetAwarenessContextRefused(bool refused);
void KelSetSystemVersion(DWORD major);
// Back to the defaults: no display devices, every entry point, context accepted, 10.
void KelResetMonitorSettings();

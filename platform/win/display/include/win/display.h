// Screen device contexts, monitors and DPI. The values come from a settable display
// table: one primary monitor at 96 dpi and 1920x1080 until a test or host sets it.
#pragma once

#include <win/windef.h>

#include <vector>

constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;

enum PROCESS_DPI_AWARENESS {
  PROCESS_DPI_UNAWARE = 0,
  PROCESS_SYSTEM_DPI_AWARE = 1,
  PROCESS_PER_MONITOR_DPI_AWARE = 2
};

enum MONITOR_DPI_TYPE { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2 };

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;

constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);

// GetDC(nullptr) gives the screen's device context; ReleaseDC answers 1.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// LOGPIXELSX/LOGPIXELSY: the primary monitor's effective dpi; HORZRES/VERTRES: its size.
int GetDeviceCaps(HDC dc, int index);

// The first call succeeds; later calls answer E_ACCESSDENIED, as on Windows.
HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS value);
HRESULT GetProcessDpiAwareness(HANDLE process, PROCESS_DPI_AWARENESS* value);

// Every window lies on the primary monitor.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY);

// The settable display table (not a Windows call).
struct KelMonitor {
  UINT effectiveDpi = 96;
  UINT rawDpi = 96;
  int width = 1920;
  int height = 1080;
};
// Replaces the monitors; the first one is the primary. An empty list restores the
// default. Thread-safe.
void KelSetDisplayTable(const std::vector<KelMonitor>& monitors);
std::vector<KelMonitor> KelGetDisplayTable();

// The DPI entry points of the system, found by name once per process, and the scale of a
// window from them. Built during static initialisation; any entry point may be missing.
#pragma once

#include <win/monitors.h>

class CDpiHelper {
 public:
  CDpiHelper();
  ~CDpiHelper();
  CDpiHelper(const CDpiHelper&) = delete;
  CDpiHelper& operator=(const CDpiHelper&) = delete;

  // GetDpiForWindow when present, else the raw DPI of the window's monitor, else 96.
  double GetScale(HWND window) const;
  // Per-monitor awareness when the system offers it.
  void SetProcessDpiAware() const;

  static CDpiHelper& Instance();

 private:
  typedef UINT (*GetDpiForWindowProc)(HWND);
  typedef HRESULT (*GetDpiForMonitorProc)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
  typedef HRESULT (*SetProcessDpiAwarenessProc)(PROCESS_DPI_AWARENESS);

  HMODULE m_hShcore = nullptr;
  HMODULE m_hUser32 = nullptr;
  GetDpiForMonitorProc m_pGetDpiForMonitor = nullptr;
  SetProcessDpiAwarenessProc m_pSetProcessDpiAwareness = nullptr;
  GetDpiForWindowProc m_pGetDpiForWindow = nullptr;
};

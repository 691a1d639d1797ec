/*
 * Looks the DPI functions up at run time instead of linking to them, so the program still starts
 * where one is absent; its pointer then stays null and is tested before each call.
 */
#include "DpiHelper.h"

#include "Scale.h"

CDpiHelper::CDpiHelper() {
  m_hShcore = LoadLibraryA("SHCore.dll");
  if (m_hShcore) {
    m_pGetDpiForMonitor =
        reinterpret_cast<GetDpiForMonitorProc>(GetProcAddress(m_hShcore, "GetDpiForMonitor"));
    if (m_pGetDpiForMonitor)
      m_pSetProcessDpiAwareness = reinterpret_cast<SetProcessDpiAwarenessProc>(
          GetProcAddress(m_hShcore, "SetProcessDpiAwareness"));
  }
  m_hUser32 = LoadLibraryA("User32.dll");
  if (m_hUser32)
    m_pGetDpiForWindow =
        reinterpret_cast<GetDpiForWindowProc>(GetProcAddress(m_hUser32, "GetDpiForWindow"));
}

CDpiHelper::~CDpiHelper() {
  // The function pointers lead into these libraries, so the handles are held for the object's
  // whole life.
  if (m_hShcore) FreeLibrary(m_hShcore);
  if (m_hUser32) FreeLibrary(m_hUser32);
}

CDpiHelper& CDpiHelper::Instance() {
  static CDpiHelper helper;
  return helper;
}

double CDpiHelper::GetScale(HWND window) const {
  UINT dpiX = 96, dpiY = 96;
  if (m_pGetDpiForWindow) {
    dpiX = dpiY = m_pGetDpiForWindow(window);
  } else if (m_pGetDpiForMonitor) {
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    // A failed call counts as 96 on both axes, whatever it wrote.
    if (m_pGetDpiForMonitor(monitor, MDT_RAW_DPI, &dpiX, &dpiY) != S_OK) dpiX = dpiY = 96;
  }
  return NSKelScale::FromDpi(int(dpiX), int(dpiY));
}

void CDpiHelper::SetProcessDpiAware() const {
  if (m_pSetProcessDpiAwareness) m_pSetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
}

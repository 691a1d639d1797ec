/*
 * Answers the screen, DPI and monitor calls from one in-memory monitor table and one process-wide
 * awareness value, both guarded by the same mutex. A monitor handle is a 1-based position in that
 * table, so null names no monitor and a handle kept across KelSetDisplayTable is looked up in the
 * new table.
 */
#include <win/display.h>

#include <mutex>

namespace {

struct DisplayState {
  std::mutex lock;
  std::vector<KelMonitor> monitors{KelMonitor{}};
  bool awarenessSet = false;
  PROCESS_DPI_AWARENESS awareness = PROCESS_DPI_UNAWARE;
};

DisplayState& State() {
  static DisplayState* state = new DisplayState;  // outlives static destructors
  return *state;
}

// Returns a copy, so the caller reads it after the lock is released.
KelMonitor Primary() {
  DisplayState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.monitors.front();
}

int g_screenDc;

}  // namespace

HDC GetDC(HWND) {
  return reinterpret_cast<HDC>(&g_screenDc);
}

int ReleaseDC(HWND, HDC) {
  return 1;
}

int GetDeviceCaps(HDC dc, int index) {
  if (dc != reinterpret_cast<HDC>(&g_screenDc)) return 0;
  KelMonitor m = Primary();
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
      return static_cast<int>(m.effectiveDpi);
    case HORZRES:
      return m.width;
    case VERTRES:
      return m.height;
    default:
      return 0;
  }
}

HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS value) {
  DisplayState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // The range check comes first: a bad value does not use up the one call that can succeed.
  if (value < PROCESS_DPI_UNAWARE || value > PROCESS_PER_MONITOR_DPI_AWARE) return E_INVALIDARG;
  if (s.awarenessSet) return E_ACCESSDENIED;
  s.awarenessSet = true;
  s.awareness = value;
  return S_OK;
}

HRESULT GetProcessDpiAwareness(HANDLE, PROCESS_DPI_AWARENESS* value) {
  if (!value) return E_INVALIDARG;
  DisplayState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  *value = s.awareness;
  return S_OK;
}

HMONITOR MonitorFromWindow(HWND, DWORD) {
  return reinterpret_cast<HMONITOR>(1);
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY) {
  if (!dpiX || !dpiY) return E_INVALIDARG;
  DisplayState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  size_t index = reinterpret_cast<uintptr_t>(monitor);
  // With two monitors, handles 1 and 2 pass and 3 is refused.
  if (index == 0 || index > s.monitors.size()) return E_INVALIDARG;
  const KelMonitor& m = s.monitors[index - 1];
  *dpiX = *dpiY = type == MDT_RAW_DPI ? m.rawDpi : m.effectiveDpi;
  return S_OK;
}

void KelSetDisplayTable(const std::vector<KelMonitor>& monitors) {
  DisplayState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  // The table must stay non-empty, because Primary takes front() unchecked.
  s.monitors = monitors.empty() ? std::vector<KelMonitor>{KelMonitor{}} : monitors;
}

std::vector<KelMonitor> KelGetDisplayTable() {
  DisplayState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.monitors;
}

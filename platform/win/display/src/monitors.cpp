/*
 * Builds monitor rectangles, device names, version answers and entry-point lookup on top of the
 * display table. Geometry is worked out on demand from a copy of that table, while the devices,
 * missing names, refusal flag and version live in one settings object behind its own mutex.
 * Callers that look functions up go from a module token through GetProcAddress, which consults the
 * missing list before it matches module and name. The settings lock is released before any call
 * that takes the display table's lock, so the two are not nested.
 */
#include <win/monitors.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include <tessel/LocaleFreeText.h>

namespace {

struct MonitorSettings {
  std::mutex lock;
  std::map<std::string, std::vector<KelDisplayDevice>> devices;
  std::vector<std::string> missing;
  bool contextRefused = false;
  DWORD major = 10;
};

MonitorSettings& Settings() {
  static MonitorSettings* settings = new MonitorSettings;  // outlives static destructors
  return *settings;
}

// Module handles are small tokens; they are never dereferenced.
enum : uintptr_t { kShCore = 0x51, kUser32 = 0x52, kNtdll = 0x53 };

HMODULE Token(uintptr_t id) {
  return reinterpret_cast<HMODULE>(id);
}

bool SameText(LPCSTR a, const char* b) {
  if (!a) return false;
  return NSLocaleFree::AsciiLower(std::string(a)) == NSLocaleFree::AsciiLower(std::string(b));
}

// Zero-fills the target and copies at most size - 1 bytes, so the result is terminated: a
// 40-character name in a 32-byte field keeps its first 31. The size must be at least 1, or size -
// 1 wraps around.
void CopyText(CHAR* target, size_t size, const std::string& text) {
  std::memset(target, 0, size);
  std::memcpy(target, text.data(), std::min(size - 1, text.size()));
}

std::string DeviceName(size_t index) {
  return "\\\\.\\DISPLAY" + std::to_string(index + 1);
}

HRESULT WINAPI_GetDpiForMonitor(HMONITOR m, MONITOR_DPI_TYPE t, UINT* x, UINT* y) {
  return GetDpiForMonitor(m, t, x, y);
}

HRESULT WINAPI_SetProcessDpiAwareness(PROCESS_DPI_AWARENESS v) {
  return SetProcessDpiAwareness(v);
}

}  // namespace

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFOEXA* info) {
  if (!info || info->cbSize != sizeof(MONITORINFOEXA)) return FALSE;
  // Working on one copy keeps the bounds check and the sum of widths consistent if another thread
  // replaces the table.
  const std::vector<KelMonitor> table = KelGetDisplayTable();
  const size_t index = reinterpret_cast<uintptr_t>(monitor);
  if (index == 0 || index > table.size()) return FALSE;
  LONG left = 0;
  // Adds up the widths of the monitors before this one: with widths 1920 and 1280 in front, handle
  // 3 starts at x = 3200.
  for (size_t i = 0; i + 1 < index; ++i) left += table[i].width;
  const KelMonitor& m = table[index - 1];
  info->rcMonitor = RECT{left, 0, left + m.width, m.height};
  info->rcWork = info->rcMonitor;
  info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
  CopyText(info->szDevice, sizeof info->szDevice, DeviceName(index - 1));
  return TRUE;
}

BOOL EnumDisplayMonitors(HDC dc, const RECT*, MONITORENUMPROC callback, LPARAM data) {
  if (!callback) return FALSE;
  // No lock is held while the callback runs, so it may itself call the display functions. Monitors
  // added after this count are not visited.
  const size_t count = KelGetDisplayTable().size();
  for (size_t i = 1; i <= count; ++i) {
    HMONITOR monitor = reinterpret_cast<HMONITOR>(i);
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info)) break;  // the table shrank meanwhile
    if (!callback(monitor, dc, &info.rcMonitor, data)) break;
  }
  return TRUE;
}

BOOL EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* info, DWORD) {
  if (!device || !info) return FALSE;
  MonitorSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  // The name is matched exactly, case included, against the one given to KelSetDisplayDevices.
  auto found = s.devices.find(device);
  if (found == s.devices.end() || index >= found->second.size()) return FALSE;
  const KelDisplayDevice& d = found->second[index];
  info->cb = sizeof *info;
  // Device 0 of "\\.\DISPLAY1" is named "\\.\DISPLAY1\Monitor0".
  CopyText(info->DeviceName, sizeof info->DeviceName,
           std::string(device) + "\\Monitor" + std::to_string(index));
  CopyText(info->DeviceString, sizeof info->DeviceString, "Generic PnP Monitor");
  info->StateFlags = d.stateFlags;
  CopyText(info->DeviceID, sizeof info->DeviceID, d.deviceId);
  CopyText(info->DeviceKey, sizeof info->DeviceKey, "");
  return TRUE;
}

UINT GetDpiForWindow(HWND window) {
  UINT x = 0, y = 0;
  if (GetDpiForMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, &x,
                       &y) != S_OK)
    return 96;
  return x;
}

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context) {
  if (context != DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) return FALSE;
  {
    MonitorSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.contextRefused) return FALSE;
  }
  // Shares the set-once state of SetProcessDpiAwareness, so this answers FALSE when either call
  // has already succeeded. A refused context returns earlier and leaves that state unset.
  return SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE) == S_OK ? TRUE : FALSE;
}

LONG RtlGetVersion(RTL_OSVERSIONINFOW* info) {
  if (!info) return -1;
  MonitorSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  info->dwMajorVersion = s.major;
  info->dwMinorVersion = 0;
  // Major 10 gives build 19045; a major of 6 gives 9600.
  info->dwBuildNumber = s.major >= 10 ? 19045 : 9600;
  info->dwPlatformId = 2;
  return 0;
}

HMODULE LoadLibraryA(LPCSTR name) {
  if (SameText(name, "SHCore.dll")) return Token(kShCore);
  if (SameText(name, "User32.dll")) return Token(kUser32);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR name) {
  if (SameText(name, "ntdll") || SameText(name, "ntdll.dll")) return Token(kNtdll);
  // Falls back to the same names LoadLibraryA knows, so those modules are found without being
  // loaded first, and an unknown name sets ERROR_FILE_NOT_FOUND.
  return LoadLibraryA(name);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (!name) return nullptr;
  {
    MonitorSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.lock);
    // The match is by name alone, so a listed entry point is missing whichever module is asked.
    if (std::find(s.missing.begin(), s.missing.end(), name) != s.missing.end()) return nullptr;
  }
  const std::string n(name);
  const uintptr_t id = reinterpret_cast<uintptr_t>(module);
  // FARPROC carries no signature: the caller must cast the pointer back to the function's real
  // type before calling it.
  if (id == kShCore && n == "GetDpiForMonitor")
    return reinterpret_cast<FARPROC>(&WINAPI_GetDpiForMonitor);
  if (id == kShCore && n == "SetProcessDpiAwareness")
    return reinterpret_cast<FARPROC>(&WINAPI_SetProcessDpiAwareness);
  if (id == kUser32 && n == "GetDpiForWindow") return reinterpret_cast<FARPROC>(&GetDpiForWindow);
  if (id == kUser32 && n == "SetProcessDpiAwarenessContext")
    return reinterpret_cast<FARPROC>(&SetProcessDpiAwarenessContext);
  if (id == kNtdll && n == "RtlGetVersion") return reinterpret_cast<FARPROC>(&RtlGetVersion);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  // Tokens have no reference count, so a module's token still works in GetProcAddress after this.
  return module ? TRUE : FALSE;
}

void KelSetDisplayDevices(const std::string& deviceName,
                          const std::vector<KelDisplayDevice>& devices) {
  MonitorSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  // Replaces the whole list for that name; an empty list makes EnumDisplayDevicesA answer FALSE,
  // as for an unknown name.
  s.devices[deviceName] = devices;
}

void KelSetMissingEntryPoints(const std::vector<std::string>& names) {
  MonitorSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.missing = names;
}

void KelSetAwarenessContextRefused(bool refused) {
  MonitorSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.contextRefused = refused;
}

void KelSetSystemVersion(DWORD major) {
  MonitorSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.major = major;
}

// Leaves the display table and the awareness already set as they are, since both belong to the
// display state.
void KelResetMonitorSettings() {
  MonitorSettings& s = Settings();
  std::lock_guard<std::mutex> guard(s.lock);
  s.devices.clear();
  s.missing.clear();
  s.contextRefused = false;
  s.major = 10;
}

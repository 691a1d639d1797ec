/*
 * Works out the dpi of the monitor behind a window or an index, and the zoom scale that follows
 * from it. Unless the system does the scaling, the physical size in the registry's EDID is tried
 * first, through a cache keyed by device name, so the registry is searched once for a name already
 * stored. If that gives nothing, the DPI entry points that are present are asked. ScaleForDpi
 * turns the resulting pair into a scale in quarter steps. The functions at the end supply the
 * process's own state to these rules.
 */
#include "MonitorDpi_p.h"

#include <deskhub/ApplicationManager.h>
#include <deskhub/DpiChecker.h>

#include <tessel/NoMemory.h>
#include <win/winreg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace NSMonitorDpi {

namespace {

// A registry key closed when the owner goes.
struct KeyOwner {
  HKEY key = nullptr;
  ~KeyOwner() {
    if (key) RegCloseKey(key);
  }
};

// The device id of the first active and attached display device, else of the last one.
std::string ActiveDeviceId(const std::string& deviceName) {
  std::string id;
  DISPLAY_DEVICEA device{};
  // Windows reads cb to learn the size of the structure it is given, so it must be set before the
  // first call.
  device.cb = sizeof device;
  for (DWORD i = 0; EnumDisplayDevicesA(deviceName.c_str(), i, &device, 0); ++i) {
    id = device.DeviceID;
    const DWORD wanted = DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED;
    if ((device.StateFlags & wanted) == wanted) break;
  }
  return id;
}

bool ReadEdid(HKEY instance, std::vector<BYTE>* edid) {
  KeyOwner parameters;
  if (RegOpenKeyExA(instance, "Device Parameters", 0, KEY_READ, &parameters.key) != ERROR_SUCCESS)
    return false;
  // The buffer has room for the 128-byte base block and one extension; a longer value makes the
  // query fail, and the caller then passes over this instance. On success size holds the number of
  // bytes read, and the resize below cuts the zero padding off, so later length checks count real
  // data.
  edid->assign(256, 0);
  DWORD size = static_cast<DWORD>(edid->size());
  if (RegQueryValueExA(parameters.key, "EDID", nullptr, nullptr, edid->data(), &size) !=
      ERROR_SUCCESS)
    return false;
  edid->resize(size);
  return true;
}

bool DriverMatches(HKEY instance, const std::string& driverKey) {
  char value[256] = {};
  // One byte is held back so that the zeroed buffer still ends in a zero if the registry string
  // was stored without one. When the zero was stored, size counts it and strnlen drops it before
  // the comparison.
  DWORD size = sizeof value - 1;
  if (RegQueryValueExA(instance, "Driver", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                       &size) != ERROR_SUCCESS)
    return false;
  return std::string(value, strnlen(value, size)) == driverKey;
}

}  // namespace

bool MonitorSizeCache::Find(const std::string& deviceName, MonitorSize* size) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto found = m_sizes.find(deviceName);
  if (found == m_sizes.end()) return false;
  *size = found->second;
  return true;
}

void MonitorSizeCache::Store(const std::string& deviceName, const MonitorSize& size) {
  std::lock_guard<std::mutex> guard(m_lock);
  // emplace leaves an existing entry alone: if two threads measure the same monitor at once, the
  // first result stays.
  m_sizes.emplace(deviceName, size);
}

MonitorSizeCache& ProcessMonitorSizeCache() {
  static MonitorSizeCache* cache = new MonitorSizeCache;  // outlives static destructors
  return *cache;
}

std::string EdidModelCode(const BYTE* edid, size_t size) {
  // The code is built from bytes 8 to 11, so 12 bytes are the least that will do.
  if (!edid || size < 12) return std::string();
  // The vendor is big-endian and packs three letters of five bits each, with 1 standing for 'A'.
  // For 0x1E6D the groups are 7, 19 and 13, which gives "GSM".
  const unsigned vendor = (static_cast<unsigned>(edid[8]) << 8) | edid[9];
  std::string code;
  code += static_cast<char>(((vendor >> 10) & 0x1F) + 0x40);
  code += static_cast<char>(((vendor >> 5) & 0x1F) + 0x40);
  code += static_cast<char>((vendor & 0x1F) + 0x40);
  static const char kHex[] = "0123456789ABCDEF";
  // The product code is little-endian, so the high byte is written first: bytes 08 5B become
  // "5B08".
  for (BYTE b : {edid[11], edid[10]}) {
    code += kHex[b >> 4];
    code += kHex[b & 0xF];
  }
  return code;
}

bool ReadMonitorCentimetres(const std::string& deviceName, int* cmWidth, int* cmHeight) {
  const std::string id = ActiveDeviceId(deviceName);
  // The id has the form "MONITOR\GSM5B08\{class}\0001". The part between the first two backslashes
  // is the model, and all that follows the second is the driver key, here "{class}\0001".
  const size_t first = id.find('\\');
  if (id.empty() || first == std::string::npos) return false;
  const size_t second = id.find('\\', first + 1);
  if (second == std::string::npos) return false;
  const std::string model = id.substr(first + 1, std::min<size_t>(second - first - 1, 7));
  const std::string driverKey = id.substr(second + 1);

  KeyOwner display;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                    ("SYSTEM\\CurrentControlSet\\Enum\\DISPLAY\\" + model).c_str(), 0, KEY_READ,
                    &display.key) != ERROR_SUCCESS)
    return false;
  bool found = false;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    const LONG rc =
        RegEnumKeyExA(display.key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;  // a name too long for us is not a monitor instance
    KeyOwner instance;
    if (RegOpenKeyExA(display.key, name, 0, KEY_READ, &instance.key) != ERROR_SUCCESS) continue;
    std::vector<BYTE> edid;
    // Several instances can be listed under one model; the driver key tells which of them belongs
    // to the active device, and the EDID is read for a matching one alone.
    if (!DriverMatches(instance.key, driverKey) || !ReadEdid(instance.key, &edid)) continue;
    // The size bytes must lie inside the block that was read.
    if (edid.size() < 23 || EdidModelCode(edid.data(), edid.size()) != model) continue;
    *cmWidth = edid[21];
    *cmHeight = edid[22];
    found = true;  // the last match counts
  }
  return found;
}

// There are 2.54 cm to the inch, and fractions are dropped: 1920 pixels over 53 cm give 92.01, so
// 92. The corrections below then replace some of these measured values.
void DpiFromSize(const MonitorSize& size, UINT* dpiX, UINT* dpiY) {
  *dpiX = static_cast<UINT>(size.width * 2.54 / size.cmWidth);
  *dpiY = static_cast<UINT>(size.height * 2.54 / size.cmHeight);
  // Both sides must be small for this to apply, and it then sets both axes: 1366 x 768 on a panel
  // 31 cm wide measures 111 across but counts as 96.
  if (size.width <= 1600 && size.height <= 900) *dpiX = *dpiY = 96;
  // Each axis is judged by itself. 3840 pixels over 60 cm measure 162, which would give a scale of
  // 1.75; raised to 192 it gives 2.
  if (*dpiX >= 151 && *dpiX <= 180 && size.width >= 3700) *dpiX = 192;
  if (*dpiY >= 151 && *dpiY <= 180 && size.height >= 2000) *dpiY = 192;
}

bool EdidMonitorDpi(HMONITOR monitor, MonitorSizeCache& cache, UINT* dpiX, UINT* dpiY) {
  *dpiX = *dpiY = 96;
  MONITORINFOEXA info{};
  // The size of the larger structure tells GetMonitorInfoA to fill in szDevice too, which the
  // cache and the registry search need.
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(monitor, &info)) return false;
  const std::string deviceName(info.szDevice, strnlen(info.szDevice, sizeof info.szDevice));
  MonitorSize size;
  if (!cache.Find(deviceName, &size)) {
    MonitorSize measured;
    measured.width = info.rcMonitor.right - info.rcMonitor.left;
    measured.height = info.rcMonitor.bottom - info.rcMonitor.top;
    if (!ReadMonitorCentimetres(deviceName, &measured.cmWidth, &measured.cmHeight)) {
      // A failure is stored as well, with sizes of 0 cm, so the next call for this device stops at
      // the size check below instead of searching the registry again.
      cache.Store(deviceName, MonitorSize{});
      return false;
    }
    cache.Store(deviceName, measured);
    size = measured;
  }
  // Catches both a remembered failure and an EDID that states a size of 0, either of which would
  // make DpiFromSize divide by zero.
  if (size.cmWidth < 1 || size.cmHeight < 1) return false;
  DpiFromSize(size, dpiX, dpiY);
  return true;
}

double ScaleForDpi(UINT dpiX, UINT dpiY) {
  const UINT sum = dpiX + dpiY;
  // sum / 192 is the mean dpi over 96. Adding half a quarter step before the cut to an integer
  // rounds to the nearest step: 120 and 120 give 1.25 + 0.125, times 4 is 5.5, cut to 5, so 1.25.
  // The limits come last, so 0 and 0 give 1.0.
  const double steps = static_cast<double>(static_cast<int>((sum / 192.0 + 0.125) * 4));
  double scale = steps * 0.25;
  if (scale > 2.0) scale = 2.0;
  if (scale < 1.0) scale = 1.0;
  return scale;
}

int RawDpiForWindow(const EntryPoints& points, bool systemScaling, MonitorSizeCache& cache,
                    HWND window, UINT* dpiX, UINT* dpiY) {
  *dpiX = *dpiY = 0;
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  // Local values take the EDID result because EdidMonitorDpi writes 96 even when it fails, while
  // the caller's outputs must stay 0 if no later source answers.
  UINT x = 0, y = 0;
  if (!systemScaling && EdidMonitorDpi(monitor, cache, &x, &y)) {
    *dpiX = x;
    *dpiY = y;
    return 0;
  }
  // The window's own dpi is preferred to the monitor's and is a single number, so it serves both
  // axes.
  if (points.getDpiForWindow) {
    *dpiX = *dpiY = points.getDpiForWindow(window);
    return 0;
  }
  if (points.getDpiForMonitor) {
    points.getDpiForMonitor(monitor, MDT_RAW_DPI, dpiX, dpiY);
    return 0;
  }
  return -1;
}

namespace {

struct MonitorAt {
  int wanted;
  int seen = 0;
  HMONITOR found = nullptr;
};

BOOL TakeMonitorAt(HMONITOR monitor, HDC, RECT*, LPARAM data) {
  MonitorAt* search = reinterpret_cast<MonitorAt*>(data);
  // seen goes up on every call, but its old value is compared: for index 1 the first monitor
  // compares 0 and goes on, the second compares 1 and is taken. Returning FALSE then ends the
  // enumeration.
  if (search->seen++ != search->wanted) return TRUE;
  search->found = monitor;
  return FALSE;
}

}  // namespace

int RawDpiForIndex(const EntryPoints& points, bool systemScaling, MonitorSizeCache& cache,
                   int index, UINT* dpiX, UINT* dpiY) {
  *dpiX = *dpiY = 0;
  MonitorAt search{index};
  if (index >= 0)
    EnumDisplayMonitors(nullptr, nullptr, &TakeMonitorAt, reinterpret_cast<LPARAM>(&search));
  // EnumDisplayMonitors also reports false when the callback stops it, so found, not its result,
  // tells whether the index exists. A negative index ends here as well.
  if (!search.found) return -1;
  UINT x = 0, y = 0;
  if (!systemScaling && EdidMonitorDpi(search.found, cache, &x, &y)) {
    *dpiX = x;
    *dpiY = y;
    return 0;
  }
  // There is no window to ask about, so the window entry point plays no part. The 0 returned below
  // says that the monitor exists; without this entry point both outputs are still 0.
  if (points.getDpiForMonitor) points.getDpiForMonitor(search.found, MDT_RAW_DPI, dpiX, dpiY);
  return 0;
}

double ScaleForWindow(const EntryPoints& points, bool systemScaling, MonitorSizeCache& cache,
                      HWND window) {
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  UINT x = 0, y = 0;
  if (!systemScaling && EdidMonitorDpi(monitor, cache, &x, &y)) return ScaleForDpi(x, y);
  if (points.getDpiForWindow) {
    const UINT dpi = points.getDpiForWindow(window);
    return ScaleForDpi(dpi, dpi);
  }
  if (points.getDpiForMonitor) {
    // A failed EDID attempt may have left 96 in both, so they are cleared; if the next call writes
    // nothing, the zeros give a scale of 1.0.
    x = y = 0;
    points.getDpiForMonitor(monitor, MDT_RAW_DPI, &x, &y);
    return ScaleForDpi(x, y);
  }
  return 1.0;
}

}  // namespace NSMonitorDpi

using namespace NSMonitorDpi;

double GetMonitorScaleForWindow(HWND window) {
  return ScaleForWindow(ProcessEntryPoints(), CKelApplicationManager::IsUseSystemScaling(),
                        ProcessMonitorSizeCache(), window);
}

extern "C" int Core_GetMonitorRawDpi(HWND window, unsigned int* dpiX, unsigned int* dpiY) {
  return NSNoMemory::OrFailed(-1, [&]() -> int {
    if (!dpiX || !dpiY) return -1;
    return RawDpiForWindow(ProcessEntryPoints(), CKelApplicationManager::IsUseSystemScaling(),
                           ProcessMonitorSizeCache(), window, dpiX, dpiY);
  });
}

extern "C" int Core_GetMonitorRawDpiByIndex(int index, unsigned int* dpiX, unsigned int* dpiY) {
  return NSNoMemory::OrFailed(-1, [&]() -> int {
    if (!dpiX || !dpiY) return -1;
    return RawDpiForIndex(ProcessEntryPoints(), CKelApplicationManager::IsUseSystemScaling(),
                          ProcessMonitorSizeCache(), index, dpiX, dpiY);
  });
}

extern "C" double Core_GetMonitorScale(unsigned int dpiX, unsigned int dpiY) {
  return ScaleForDpi(dpiX, dpiY);
}


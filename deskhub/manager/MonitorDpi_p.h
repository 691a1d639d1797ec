// Monitor DPI services of the core; not part of the interface.
//
// The exported Core_* functions work on process-wide state (the DPI entry points
// looked up at load time, the monitor size cache, the system-scaling decision).
// The functions here take that state as arguments, so that every fallback can be
// reached with any combination of entry points.
//
// Threads: any; the functions touch only what they are given.
#pragma once

#include "host/ProcessDpi.h"

#include <win/monitors.h>

#include <map>
#include <mutex>
#include <string>

namespace NSMonitorDpi {

// Pixel and physical size of a monitor; {-1, -1, 0, 0} when the EDID gives none.
struct MonitorSize {
  int width = -1;
  int height = -1;
  int cmWidth = 0;
  int cmHeight = 0;
};

// Monitor device name -> size. Entries are written once and never changed. Guarded,
// since the host's UI thread and the browser's UI thread both ask.
class MonitorSizeCache {
 public:
  bool Find(const std::string& deviceName, MonitorSize* size);
  void Store(const std::string& deviceName, const MonitorSize& size);

 private:
  std::mutex m_lock;
  std::map<std::string, MonitorSize> m_sizes;
};
MonitorSizeCache& ProcessMonitorSizeCache();

// Three letters and four hex digits of the manufacturer and product code of an
// EDID block ("GSM5B08"); empty when the block is too short to hold them.
std::string EdidModelCode(const BYTE* edid, size_t size);
// The physical size of a monitor from the registry's EDID of its active display
// device. False when no device, no matching EDID or a block too short.
bool ReadMonitorCentimetres(const std::string& deviceName, int* cmWidth, int* cmHeight);
// dpi from pixel and centimetre sizes (both centimetres at least 1), with the
// corrections for small and for 4K-class monitors.
void DpiFromSize(const MonitorSize& size, UINT* dpiX, UINT* dpiY);
// The EDID dpi of a monitor; false (outputs 96) when its size is unknown.
bool EdidMonitorDpi(HMONITOR monitor, MonitorSizeCache& cache, UINT* dpiX, UINT* dpiY);

// The scale a dpi pair maps to: a multiple of 0.25 from 1 to 2.
double ScaleForDpi(UINT dpiX, UINT dpiY);

// The Core_* and window-scale rules over explicit state.
int RawDpiForWindow(const EntryPoints& points, bool systemScaling, MonitorSizeCache& cache,
                    HWND window, UINT* dpiX, UINT* dpiY);
int RawDpiForIndex(const EntryPoints& points, bool systemScaling, MonitorSizeCache& cache,
                   int index, UINT* dpiX, UINT* dpiY);
double ScaleForWindow(const EntryPoints& points, bool systemScaling, MonitorSizeCache& cache,
                      HWND window);

}  // namespace NSMonitorDpi

// The scale of the monitor that shows a window (the views' zoom).
double GetMonitorScaleForWindow(HWND window);

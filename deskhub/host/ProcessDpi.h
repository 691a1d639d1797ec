// The system's DPI entry points of the process and its DPI awareness: what every
// process of the core (the browser process and each subprocess) sets first, below
// the manager so that the subprocess program needs no manager.
//
// Threads: any; the table is loaded when the library is loaded and freed at exit.
#pragma once

#include <win/monitors.h>

namespace NSMonitorDpi {

typedef HRESULT (*GetDpiForMonitorFn)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
typedef HRESULT (*SetProcessDpiAwarenessFn)(PROCESS_DPI_AWARENESS);
typedef UINT (*GetDpiForWindowFn)(HWND);
typedef BOOL (*SetProcessDpiAwarenessContextFn)(DPI_AWARENESS_CONTEXT);

// The system's DPI calls; each is null when the system lacks it.
struct EntryPoints {
  HMODULE shcore = nullptr;
  HMODULE user32 = nullptr;
  GetDpiForMonitorFn getDpiForMonitor = nullptr;
  SetProcessDpiAwarenessFn setProcessDpiAwareness = nullptr;
  GetDpiForWindowFn getDpiForWindow = nullptr;
  SetProcessDpiAwarenessContextFn setProcessDpiAwarenessContext = nullptr;
};

// Looks the calls up; the caller frees the modules (FreeModules).
EntryPoints LoadEntryPoints();
void FreeModules(EntryPoints& points);
// The table loaded when the library was loaded, freed at process exit.
const EntryPoints& ProcessEntryPoints();

// Makes the process aware of each monitor's DPI with the newest call the system
// has: 0 when one was made, 1 when the system has none.
int SetAwareness(const EntryPoints& points);

}  // namespace NSMonitorDpi

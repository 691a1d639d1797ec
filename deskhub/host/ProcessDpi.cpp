/*
 * Finds the system's DPI functions at run time and uses them to set the process's DPI awareness.
 * The table is loaded during static initialisation, handed out by ProcessEntryPoints and used by
 * SetAwareness, which Core_SetProcessDpiAwareness exposes with C linkage.
 */
#include "ProcessDpi.h"

#include <deskhub/DpiChecker.h>

#include <cstdlib>

namespace NSMonitorDpi {

EntryPoints LoadEntryPoints() {
  EntryPoints points;
  points.shcore = LoadLibraryA("SHCore.dll");
  if (points.shcore) {
    points.getDpiForMonitor =
        reinterpret_cast<GetDpiForMonitorFn>(GetProcAddress(points.shcore, "GetDpiForMonitor"));
    if (points.getDpiForMonitor)
      points.setProcessDpiAwareness = reinterpret_cast<SetProcessDpiAwarenessFn>(
          GetProcAddress(points.shcore, "SetProcessDpiAwareness"));
  }
  points.user32 = LoadLibraryA("User32.dll");
  if (points.user32) {
    points.getDpiForWindow =
        reinterpret_cast<GetDpiForWindowFn>(GetProcAddress(points.user32, "GetDpiForWindow"));
    points.setProcessDpiAwarenessContext = reinterpret_cast<SetProcessDpiAwarenessContextFn>(
        GetProcAddress(points.user32, "SetProcessDpiAwarenessContext"));
  }
  return points;
}

// The table is reset after freeing, so no stale pointer stays in it and a second call does
// nothing.
void FreeModules(EntryPoints& points) {
  if (points.shcore) FreeLibrary(points.shcore);
  if (points.user32) FreeLibrary(points.user32);
  points = EntryPoints{};
}

namespace {

EntryPoints g_processPoints = LoadEntryPoints();
// Defined after g_processPoints because initialisation within a source file follows definition
// order.
const int g_freeAtExit = std::atexit([] { FreeModules(g_processPoints); });

}  // namespace

const EntryPoints& ProcessEntryPoints() {
  (void)g_freeAtExit;
  return g_processPoints;
}

// The older call is tried when the newer one is missing or refused; 1 means that the older one is
// missing too.
int SetAwareness(const EntryPoints& points) {
  if (points.setProcessDpiAwarenessContext &&
      points.setProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
    return 0;
  if (points.setProcessDpiAwareness) {
    points.setProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
    return 0;
  }
  return 1;
}

}  // namespace NSMonitorDpi

extern "C" int Core_SetProcessDpiAwareness() {
  return NSMonitorDpi::SetAwareness(NSMonitorDpi::ProcessEntryPoints());
}

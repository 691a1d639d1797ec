// Not part of the interface: the zoom a view's page gets on a scaled monitor.
//
// Threads: any; pure function.
#pragma once

namespace NSViewDisplay {

// The scale a page is zoomed for: the forced one when above 0, else the monitor's.
double ZoomScale(double monitorScale, double forcedScale);

}  // namespace NSViewDisplay

// Not part of the interface: the zoom a view's page gets on a scaled monitor.
//
// Threads: any; pure function.
#pragma once

namespace NSViewDisplay {

// 0 up to a scale of 1.1, else the zoom steps of 1.2 that make the scale.
double ZoomLevelForScale(double scale);

}  // namespace NSViewDisplay

// Not part of the interface: the dpi that the DPI checker reports for a Qt screen.
#pragma once

struct ScreenMetrics {
  double physicalDpiX = 0;
  double physicalDpiY = 0;
  int width = 0;  // pixels
  int height = 0;
};

struct ScreenDpi {
  unsigned int x = 0;
  unsigned int y = 0;
};

// Screens up to 1600x900 count as 96 dpi. Larger ones give their physical dpi (truncated),
// except that a screen of at least 3840x2160 with both physical values in 151..179 counts
// as 192, its scale of 2.
ScreenDpi DpiOfScreen(const ScreenMetrics& screen);

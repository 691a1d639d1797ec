#include "ScreenDpiRule.h"

namespace {

bool InHighDensityBand(int dpi) {
  return dpi >= 151 && dpi <= 179;
}

// Truncation of a value that a broken screen report may leave negative or not a number.
int TruncatedDpi(double value) {
  if (!(value > 0)) return 0;
  if (value > 1e6) return 1000000;
  return static_cast<int>(value);
}

}  // namespace

ScreenDpi DpiOfScreen(const ScreenMetrics& screen) {
  if (screen.width <= 1600 && screen.height <= 900) return ScreenDpi{96, 96};
  const int x = TruncatedDpi(screen.physicalDpiX);
  const int y = TruncatedDpi(screen.physicalDpiY);
  if (InHighDensityBand(x) && InHighDensityBand(y) && screen.width >= 3840 &&
      screen.height >= 2160)
    return ScreenDpi{192, 192};
  return ScreenDpi{static_cast<unsigned int>(x), static_cast<unsigned int>(y)};
}

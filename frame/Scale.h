// The scale of the Qt programs: from the monitor's DPI, carried by every widget as the
// dynamic property "native_dpi", and applied to pixel sizes.
#pragma once

#include <QObject>
#include <QVariant>

#include <cmath>

namespace NSKelScale {

// The mean DPI over 96, rounded half up to one decimal: 96 -> 1.0, 120 -> 1.3, 144 -> 1.5.
inline double FromDpi(int dpiX, int dpiY) {
  return std::trunc((dpiX + dpiY) / 96.0 * 5 + 0.5) / 10;
}

// A size of `value` pixels at scale 1, at scale `scale`; the 0.001 keeps 2.3 x 50 at 115.
inline int Scaled(int value, double scale) { return int(std::trunc(value * scale + 0.001)); }

// The widget's "native_dpi"; 1 when absent or not a positive number.
inline double NativeDpi(const QObject* object) {
  const QVariant value = object ? object->property("native_dpi") : QVariant();
  bool ok = false;
  const double scale = value.toDouble(&ok);
  return value.isValid() && ok && scale > 0 ? scale : 1.0;
}

}  // namespace NSKelScale

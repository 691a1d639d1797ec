// Not part of the interface: gradient stops brought into the range 0..1 the way the
// renderer stores them.
#pragma once

#include <vector>

namespace ScriboRenderer {

struct TGradientStop {
  double position;
  long color;  // red in the low byte, then green, blue, and alpha in the high byte
};

// Sorted, clamped to 0..1 with stops made at 0 and 1 by interpolation (or extrapolation)
// where none lies close enough. Empty for no stops.
std::vector<TGradientStop> NormaliseGradientStops(const long* colors, const double* positions,
                                                  long count);

}  // namespace ScriboRenderer

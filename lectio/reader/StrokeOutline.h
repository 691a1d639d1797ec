// The area a stroke of a path covers, as a path to fill by the nonzero rule: a quadrilateral
// per segment, a piece per join and per cap, all wound one way so that their union has no
// holes. Curves are flattened; a dash pattern outlines only its "on" stretches, each with
// its caps, the pattern starting again at every subpath. A pattern that cannot be walked
// (an entry below zero or not finite, nothing but zeros) strokes solid, and so does one whose
// walk passes 2^16 entries over the path, so that the work stays bounded.
//
// Owner: the caller owns the returned path. Thread: any; no shared state.
// Failure: a path without segments, or a width that is not finite, gives an empty path.
#ifndef LECTIO_READER_STROKEOUTLINE_H
#define LECTIO_READER_STROKEOUTLINE_H

#include <memory>
#include <vector>

#include "content/GfxPath.h"

namespace Lectio {

struct StrokeStyle {
  double width = 1;  // in the path's units; 0 or less: `thinnest`
  double thinnest = 1;
  int join = 0;  // 0 miter, 1 round, 2 bevel
  int cap = 0;   // 0 butt, 1 round, 2 projecting square
  double miterLimit = 10;
  std::vector<double> dash;  // lengths in the path's units, "on" first; empty: solid
  double dashPhase = 0;
};

std::unique_ptr<GfxPath> StrokeOutline(const GfxPath& path, const StrokeStyle& style);

}  // namespace Lectio

#endif  // LECTIO_READER_STROKEOUTLINE_H

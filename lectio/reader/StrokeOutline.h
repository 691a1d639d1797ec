// The area a stroke of a path covers, as a path to fill by the nonzero rule: a quadrilateral
// per segment, a piece per join and per cap, all wound one way so that their union has no
// holes. Curves are flattened; dashes are not applied (the whole path is outlined).
//
// Owner: the caller owns the returned path. Thread: any; no shared state.
// Failure: a path without segments, or a width that is not finite, gives an empty path.
#ifndef LECTIO_READER_STROKEOUTLINE_H
#define LECTIO_READER_STROKEOUTLINE_H

#include <memory>

#include "content/GfxPath.h"

namespace Lectio {

struct StrokeStyle {
  double width = 1;  // in the path's units; 0 or less: `thinnest`
  double thinnest = 1;
  int join = 0;  // 0 miter, 1 round, 2 bevel
  int cap = 0;   // 0 butt, 1 round, 2 projecting square
  double miterLimit = 10;
};

std::unique_ptr<GfxPath> StrokeOutline(const GfxPath& path, const StrokeStyle& style);

}  // namespace Lectio

#endif  // LECTIO_READER_STROKEOUTLINE_H

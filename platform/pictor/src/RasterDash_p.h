// Not part of the interface. A dashed stroke's path cut into its dashes before cairo strokes
// it. cairo dashes a curve by flattening it into short lines, and its outline of short lines
// under a pen wider than their turn winds back on itself, so that the stroke leaves out what
// the pen covers (or covers what it does not). Dashes cut here keep curves as curves, split
// where a dash ends, and cairo strokes each piece as it strokes any curve.
//
// Thread: any; no state. Failure: none; memory running out marks the answer failed, as
// CDevicePath does.
#pragma once

#include <cstddef>

#include "RasterGuard_p.h"

namespace NSPictor {
namespace raster {

// What a zero-length dash draws: nothing (butt caps), a dot (round caps) or a square turned
// along the path (square caps).
enum class DashCap { kButt, kRound, kSquare };

// Whether `path` holds a curve.
bool HasCurves(const CDevicePath& path);

// `path`'s dashes: `count` dash and gap lengths in user units (an odd pattern is repeated
// once more with dashes and gaps swapped, as cairo does), begun `offset` into the pattern
// at the start of every subpath; lengths are measured by `measure`. Each dash becomes an
// open subpath; a closed subpath whose pattern runs on at its end and at its start has its
// last dash go on into its first, and one never broken stays closed. False, with `out`
// untouched, when the pattern has no length or the dashes would number more than
// `maxDashes`.
bool DashPath(const CDevicePath& path, const StrokeMeasure& measure, const double* dashes,
              size_t count, double offset, DashCap cap, size_t maxDashes, CDevicePath* out);

}  // namespace raster
}  // namespace NSPictor

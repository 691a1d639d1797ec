// Tiling patterns: a pattern that repeats an image XObject, plain or mirrored, used for
// texture and hatch brushes.
#pragma once

#include "objects/Objects.h"

namespace Scribo {

class CXref;

class CPattern : public CDictObject {
 public:
  // A stream dictionary registered in the section (see CDictObject(CXref*)).
  explicit CPattern(CXref* xref) : CDictObject(xref) {}
};

// Modes: 0 plain tiling, 1 mirrored side by side, 2 mirrored one above the other,
// 3 mirrored both ways; any other mode writes no BBox, steps or content.
class CImageTilePattern : public CPattern {
 public:
  // `image` is an image XObject (indirect), shown under the name X1; `matrix` is six values
  // or null; gaps are added between tiles.
  CImageTilePattern(CXref* xref, double width, double height, CDictObject* image,
                    const double* matrix, int mode, double gapX, double gapY);
};

}  // namespace Scribo

// Regions, the one kind of GDI object the windowing calls share between layers. A region is
// kept as the rectangles it was built from, each added or cut in order, so that a point test
// answers exactly what the combined region holds. Any thread; a region is used by one
// thread at a time.
#pragma once

#include <win/winuser.h>

typedef void* HGDIOBJ;
typedef struct HRGN__* HRGN;

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// What CombineRgn answers: the kind of region made, or ERROR.
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = 0;

// An empty rectangle (right <= left or bottom <= top) gives an empty region.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
// The region becomes the rectangle alone.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
// destination = source1 <mode> source2 for RGN_OR and RGN_DIFF (the source regions may be
// the destination itself), and destination = source1 for RGN_COPY; other modes answer
// RGN_ERROR.
int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
// Regions, and the back end's objects (brushes); FALSE for an unknown handle.
BOOL DeleteObject(HGDIOBJ object);

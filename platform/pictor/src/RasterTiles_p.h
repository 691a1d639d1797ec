// The raster renderer's tiles: the raster a cell is drawn on, and its copies laid out in
// device pixels.
//
// Thread: the renderer's. Failure: null when cairo cannot make the raster.
#pragma once

#include <cairo.h>

namespace NSPictor {

// A finished tile: the cell's raster (premultiplied), where it lies in device pixels, and
// the device offsets between neighbouring copies.
struct DeviceTile {
  cairo_surface_t* surface = nullptr;  // one reference, or null while none is finished
  int x = 0, y = 0;
  double ax = 0, ay = 0, bx = 0, by = 0;  // next copy along the rows, next row
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double ex = 0, ey = 0;  // the exact place of copy (x0, y0)'s origin
};

// The device pixel a place falls in. Places a rounding error short of a pixel's edge count
// as on it, so that copies a whole number of pixels apart stay that far apart.
double PixelOf(double place);

// A context drawing on a new transparent width x height raster (the caller destroys it).
cairo_t* NewTileContext(int width, int height);

// Paints the tile's copies, each moved by whole pixels from the raster's place to the pixel
// its own place falls in, over `band`: a raster whose pixel (0, 0) is device pixel
// (bandX, bandY).
void PaintTileCopies(const DeviceTile& tile, cairo_surface_t* band, int bandX, int bandY);

}  // namespace NSPictor

// For pictor's renderer tests: a frame of pixels drawn by the raster renderer, one pixel a
// millimetre, cleared white. Test thread only; a frame the renderer refuses fails the test.
#pragma once

#include <cstdint>
#include <vector>

#include "pictor/BgraFrame.h"
#include "pictor/GrObjectPtr.h"
#include "pictor/PictorRenderer.h"

namespace pictor_test {

struct Canvas {
  CBgraFrame frame;
  const NSPictor::GrObjectPtr<NSPictor::IPictorRenderer> r{NSPictor::Create()};

  explicit Canvas(int size = 100) : Canvas(size, size) {}
  Canvas(int width, int height);

  // Red, green, blue of one pixel (R << 16 | G << 8 | B), after Finish.
  uint32_t At(int x, int y);
  // The green of pixel (x, y); the caller has called Finish.
  int Green(int x, int y) const;
  // The whole frame's blue-green-red-alpha bytes, after Finish.
  std::vector<uint8_t> Pixels();

  // A rectangle added to the path being built.
  void Rect(double x, double y, double w, double h);
  // One rectangle filled with the current brush as a path of its own.
  void FillRect(double x, double y, double w, double h);
  // The whole frame filled with the current brush.
  void FillAll();
};

}  // namespace pictor_test

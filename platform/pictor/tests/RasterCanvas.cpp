/*
 * Sets up the frame and renderer that the tests draw with, and reads pixels back. Rows are packed
 * without padding, four bytes a pixel, and the readers compute offsets from the width alone, so
 * the stride set in the constructor must stay 4 * width.
 */
#include "RasterCanvas.h"

#include <gtest/gtest.h>

namespace pictor_test {

Canvas::Canvas(int width, int height) {
  frame.put_Width(width);
  frame.put_Height(height);
  frame.put_Stride(4 * width);
  frame.put_Data(new uint8_t[size_t(width) * height * 4]);
  r->put_Width(width);
  r->put_Height(height);
  EXPECT_TRUE(r->CreateFromBgraFrame(&frame));
  r->Clear(0xFFFFFF, 255);
}

uint32_t Canvas::At(int x, int y) {
  r->Finish();
  const uint8_t* p = frame.get_Data() + (size_t(y) * frame.get_Width() + x) * 4;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Pixel (3, 2) of a frame 100 wide starts at byte 812, so its green is byte 813.
int Canvas::Green(int x, int y) const {
  return frame.get_Data()[(size_t(y) * frame.get_Width() + x) * 4 + 1];
}

std::vector<uint8_t> Canvas::Pixels() {
  r->Finish();
  const uint8_t* p = frame.get_Data();
  return std::vector<uint8_t>(p, p + size_t(frame.get_Width()) * frame.get_Height() * 4);
}

void Canvas::Rect(double x, double y, double w, double h) {
  r->PathCommandMoveTo(x, y);
  r->PathCommandLineTo(x + w, y);
  r->PathCommandLineTo(x + w, y + h);
  r->PathCommandLineTo(x, y + h);
  r->PathCommandClose();
}

// Rect only adds to the path; the bracket and DrawPath here make it a fill.
void Canvas::FillRect(double x, double y, double w, double h) {
  r->BeginCommand(c_nPathType);
  Rect(x, y, w, h);
  r->DrawPath(c_nWindingFillMode);
  r->EndCommand(c_nPathType);
}

void Canvas::FillAll() {
  FillRect(0, 0, frame.get_Width(), frame.get_Height());
}

}  // namespace pictor_test

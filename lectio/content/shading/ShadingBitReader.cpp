// Mesh data: the bit reader and the decoding of coordinates and colours.
#include <cmath>
#include <cstdint>

#include "core/Stream.h"
#include "content/shading/GfxShading.h"

ShadingBitReader::ShadingBitReader(Stream* str) : str_(str) { str_->reset(); }

ShadingBitReader::~ShadingBitReader() { str_->close(); }

// At most 7 bits stay buffered between calls. With 3 left and n = 12, those 3 come first, then a
// whole byte, then the top bit of the next byte, leaving 7.
bool ShadingBitReader::getBits(int n, unsigned* value) {
  if (n < 1 || n > 32) return false;
  uint64_t bits;
  if (bitsLeft_ >= n) {
    // The buffer still holds bits already handed out, so the mask removes them.
    bits = (buffer_ >> (bitsLeft_ - n)) & ((1u << n) - 1);
    bitsLeft_ -= n;
  } else {
    bits = bitsLeft_ ? buffer_ & ((1u << bitsLeft_) - 1) : 0;
    int needed = n - bitsLeft_;
    bitsLeft_ = 0;
    while (needed > 0) {
      const int c = str_->getChar();
      if (c < 0) {
        // The bits gathered so far are lost and *value is not written.
        buffer_ = 0;
        return false;
      }
      if (needed >= 8) {
        bits = (bits << 8) | static_cast<unsigned>(c);
        needed -= 8;
      } else {
        bits = (bits << needed) | (static_cast<unsigned>(c) >> (8 - needed));
        buffer_ = static_cast<unsigned>(c);
        bitsLeft_ = 8 - needed;
        needed = 0;
      }
    }
  }
  *value = static_cast<unsigned>(bits);
  return true;
}

// The next read then starts at a fresh byte.
void ShadingBitReader::flushBits() { bitsLeft_ = 0; }

namespace {

double maxValue(int bits) { return std::ldexp(1.0, bits) - 1; }

}  // namespace

// Raw 0 maps to the minimum and the largest raw value to the maximum: 8 bits holding 51 in a range
// of 0 to 100 give 20. A width of 0 fails in getBits before the division.
bool MeshDecode::readPoint(ShadingBitReader* bits, double* x, double* y) const {
  unsigned xi, yi;
  if (!bits->getBits(bitsPerCoordinate, &xi) || !bits->getBits(bitsPerCoordinate, &yi)) {
    return false;
  }
  const double scale = maxValue(bitsPerCoordinate);
  *x = xMin + xi * (xMax - xMin) / scale;
  *y = yMin + yi * (yMax - yMin) / scale;
  return true;
}

// When data ends midway, the components decoded before that are already in color.
bool MeshDecode::readColor(ShadingBitReader* bits, double* color) const {
  for (int i = 0; i < nComps; ++i) {
    unsigned ci;
    if (!bits->getBits(bitsPerComponent, &ci)) return false;
    color[i] = cMin[i] + ci * cMul[i];
  }
  return true;
}

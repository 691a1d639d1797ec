// The area reduction of pictures read smaller than they are. Input: width and height
// (2 bytes each, 1 to 1024), the device size the unit square spans (2 bytes each, in
// quarter pixels, through Reduction::For; or, with flag 0x10, four CTM entries of 8
// bytes each, any double, through Reduction::OnDevice), a flag byte (0x01 four channels,
// 0x02 weighted, 0x04 packed one-bit rows, 0x08 every sample the same: the next byte),
// then the rows, repeated as far as the height needs.
//
// Checked: output samples of constant input are that constant (a mean of equal values),
// and the size given is within the source's.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "reader/ImageReduction.h"

namespace {

int U16(const uint8_t* p) { return p[0] << 8 | p[1]; }

double Double(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  const int width = 1 + U16(data) % 1024, height = 1 + U16(data + 2) % 1024;
  const uint8_t flags = data[8];
  Lectio::Reduction reduction;
  size_t pos = 9;
  if (flags & 0x10) {
    if (size < pos + 32) return 0;
    const double ctm[4] = {Double(data + pos), Double(data + pos + 8), Double(data + pos + 16),
                           Double(data + pos + 24)};
    pos += 32;
    reduction = Lectio::Reduction::OnDevice(width, height, ctm, 1, 1);
  } else {
    reduction = Lectio::Reduction::For(width, height, U16(data + 4) / 4.0, U16(data + 6) / 4.0);
  }
  Require(reduction.outWidth >= 0 && reduction.outWidth <= width);
  Require(reduction.outHeight >= 0 && reduction.outHeight <= height);

  const bool bits = flags & 0x04;
  const int channels = !bits && (flags & 0x01) ? 4 : 1;
  const bool weighted = flags & 0x02;
  const bool constant = flags & 0x08;
  int value = 0;
  if (constant) {
    if (pos >= size) return 0;
    value = data[pos++];
    if (bits) value = value & 1 ? 255 : 0;
  }
  Lectio::ImageReducer reducer(width, height, channels, reduction, weighted);
  if (!reducer.Pixels()) return 0;
  Require(reducer.OutWidth() >= 1 && reducer.OutWidth() <= width);
  Require(reducer.OutHeight() >= 1 && reducer.OutHeight() <= height);

  const size_t rowBytes = bits ? size_t(width + 7) / 8 : size_t(width) * size_t(channels);
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < height; ++y) {
    if (constant) {
      std::memset(row.data(), bits ? (value ? 0xff : 0) : value, rowBytes);
    } else {
      for (size_t i = 0; i < rowBytes; ++i)
        row[i] = pos < size ? data[pos + (size_t(y) * rowBytes + i) % (size - pos)] : 0;
    }
    if (bits)
      reducer.AddBitRow(row.data());
    else
      reducer.AddRow(row.data());
  }
  if (!constant) return 0;
  const size_t samples = size_t(reducer.OutWidth()) * size_t(reducer.OutHeight()) * size_t(channels);
  for (size_t i = 0; i < samples; ++i) {
    // Weighted colours count by their alpha: with an alpha of 0 they are free.
    if (weighted && channels == 4 && value == 0 && i % 4 != 3) continue;
    Require(std::abs(int(reducer.Pixels()[i]) - value) <= 1);
  }
  return 0;
}

// The DCT decoder's reduced inverse transform: a block decoded straight to 8, 4, 2 or 1
// samples each way (not both 8), each the mean of the full-size samples it stands for
// (before their rounding and clamping), for images read at a half, a quarter or an eighth
// of their size. Whole numbers only, so every block decodes to the same samples on every
// machine.
#include <algorithm>
#include <cstdint>

#include "core/filter-dct_p.h"

namespace {

// The same clamps as the full transform: damaged coefficients cannot overflow.
constexpr int kMaxDequantised = 8192;
constexpr int kMaxCoefficient = kMaxDequantised + 1;

// Basis of the one-dimensional transform averaged over boxes, times 2^13: row i of the
// table for n samples holds, for each frequency k, (1/2) C(k) (C(0) = 1 / sqrt(2), else 1)
// times the mean of cos((2x + 1) k pi / 16) over the 8 / n full-size samples x of box i.
constexpr int kBasisBits = 13;
constexpr int32_t kBoxBasis8[8][8] = {{2896, 4017, 3784, 3406, 2896, 2276, 1567, 799},
                                      {2896, 3406, 1567, -799, -2896, -4017, -3784, -2276},
                                      {2896, 2276, -1567, -4017, -2896, 799, 3784, 3406},
                                      {2896, 799, -3784, -2276, 2896, 3406, -1567, -4017},
                                      {2896, -799, -3784, 2276, 2896, -3406, -1567, 4017},
                                      {2896, -2276, -1567, 4017, -2896, -799, 3784, -3406},
                                      {2896, -3406, 1567, 799, -2896, 4017, -3784, 2276},
                                      {2896, -4017, 3784, -3406, 2896, -2276, 1567, -799}};
constexpr int32_t kBoxBasis4[4][8] = {{2896, 3711, 2676, 1303, 0, -871, -1108, -738},
                                      {2896, 1537, -2676, -3146, 0, 2102, 1108, -306},
                                      {2896, -1537, -2676, 3146, 0, -2102, 1108, 306},
                                      {2896, -3711, 2676, -1303, 0, 871, -1108, 738}};
constexpr int32_t kBoxBasis2[2][8] = {{2896, 2624, 0, -922, 0, 616, 0, -522},
                                      {2896, -2624, 0, 922, 0, -616, 0, 522}};
constexpr int32_t kBoxBasis1[1][8] = {{2896, 0, 0, 0, 0, 0, 0, 0}};

const int32_t (*boxBasis(int n))[8] {
  switch (n) {
    case 8:
      return kBoxBasis8;
    case 4:
      return kBoxBasis4;
    case 2:
      return kBoxBasis2;
    default:
      return kBoxBasis1;
  }
}

uint8_t clampedSample(int64_t value) {
  return static_cast<uint8_t>(std::clamp<int64_t>(value + 128, 0, 255));
}

// Dequantised coefficients; gives a bit per row that holds anything but zeros, the DC
// term left out (no bits: a flat block).
unsigned dequantise(const int32_t* coeffs, const uint16_t* quant, int32_t* x) {
  unsigned rows = 0;
  for (int i = 0; i < 64; ++i) {
    const int c = std::clamp(coeffs[i], -kMaxCoefficient, kMaxCoefficient);
    x[i] = std::clamp(c * quant[i], -kMaxDequantised, kMaxDequantised);
    if (x[i] != 0 && i != 0) rows |= 1u << (i / 8);
  }
  return rows;
}

// Rows of coefficients to `width` box means across, then columns to `height` box means
// down. A row sum is at most 2^13 times the basis row's magnitudes (under 2^15): within
// 32 bits.
void transform(const int32_t* x, unsigned rows, int width, int height, uint8_t* dest,
               int stride) {
  const int32_t(*across)[8] = boxBasis(width);
  const int32_t(*down)[8] = boxBasis(height);
  int32_t partial[8][8] = {};  // [coefficient row][box across]
  for (int v = 0; v < 8; ++v) {
    if (v != 0 && !(rows & (1u << v))) continue;
    for (int i = 0; i < width; ++i) {
      int32_t sum = 0;
      for (int u = 0; u < 8; ++u) sum += across[i][u] * x[v * 8 + u];
      partial[v][i] = sum;
    }
  }
  constexpr int shift = 2 * kBasisBits;
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      int64_t sum = int64_t{1} << (shift - 1);
      for (int v = 0; v < 8; ++v) sum += int64_t{down[j][v]} * partial[v][i];
      dest[j * stride + i] = clampedSample(sum >> shift);
    }
  }
}

}  // namespace

void dctReducedTransform(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest, int stride,
                         int width, int height) {
  int32_t x[64];
  const unsigned rows = dequantise(coeffs, quant, x);
  if (rows == 0 || width * height == 1) {
    // The block's mean, as the full transform gives a flat block: (DC + 4) / 8, level
    // shifted.
    const uint8_t sample = clampedSample((x[0] + 4) >> 3);
    for (int r = 0; r < height; ++r) std::fill(dest + r * stride, dest + r * stride + width, sample);
    return;
  }
  transform(x, rows, width, height, dest, stride);
}

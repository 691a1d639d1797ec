// The DCT decoder's reduced inverse transform: a block decoded straight to 4 x 4, 2 x 2 or
// one sample, each the mean of the full-size samples it stands for (before their rounding
// and clamping), for images read at a half, a quarter or an eighth of their size. Whole
// numbers only, so every block decodes to the same samples on every machine.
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
constexpr int32_t kBoxBasis4[4][8] = {{2896, 3711, 2676, 1303, 0, -871, -1108, -738},
                                      {2896, 1537, -2676, -3146, 0, 2102, 1108, -306},
                                      {2896, -1537, -2676, 3146, 0, -2102, 1108, 306},
                                      {2896, -3711, 2676, -1303, 0, 871, -1108, 738}};
constexpr int32_t kBoxBasis2[2][8] = {{2896, 2624, 0, -922, 0, 616, 0, -522},
                                      {2896, -2624, 0, 922, 0, -616, 0, 522}};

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

// Rows of coefficients to N box means across, then columns to N box means down. A row
// sum is at most 2^13 times the basis row's magnitudes (under 2^14): within 32 bits.
template <int N>
void transform(const int32_t* x, unsigned rows, const int32_t (&basis)[N][8], uint8_t* dest,
               int stride) {
  int32_t across[8][N] = {};
  for (int v = 0; v < 8; ++v) {
    if (v != 0 && !(rows & (1u << v))) continue;
    for (int i = 0; i < N; ++i) {
      int32_t sum = 0;
      for (int u = 0; u < 8; ++u) sum += basis[i][u] * x[v * 8 + u];
      across[v][i] = sum;
    }
  }
  constexpr int shift = 2 * kBasisBits;
  for (int j = 0; j < N; ++j) {
    for (int i = 0; i < N; ++i) {
      int64_t sum = int64_t{1} << (shift - 1);
      for (int v = 0; v < 8; ++v) sum += int64_t{basis[j][v]} * across[v][i];
      dest[j * stride + i] = clampedSample(sum >> shift);
    }
  }
}

}  // namespace

void dctReducedTransform(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest, int stride,
                         int size) {
  int32_t x[64];
  const unsigned rows = dequantise(coeffs, quant, x);
  if (size == 1 || rows == 0) {
    // The block's mean, as the full transform gives a flat block: (DC + 4) / 8, level
    // shifted.
    const uint8_t sample = clampedSample((x[0] + 4) >> 3);
    for (int r = 0; r < size; ++r) std::fill(dest + r * stride, dest + r * stride + size, sample);
    return;
  }
  if (size == 4) {
    transform(x, rows, kBoxBasis4, dest, stride);
  } else {
    transform(x, rows, kBoxBasis2, dest, stride);
  }
}

// The DCT decoder's reduced inverse transform: a block decoded straight to 8, 4, 2 or 1
// samples each way (not both 8), each the mean of the full-size samples it stands for
// (before their rounding and clamping), for images read at a half, a quarter or an eighth
// of their size. Whole numbers only, so every block decodes to the same samples on every
// machine.
#include <algorithm>
#include <cstdint>

#include "core/filter-dct_p.h"

namespace {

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

template <int N>
constexpr const int32_t (&boxBasis())[N][8] {
  if constexpr (N == 8) {
    return kBoxBasis8;
  } else if constexpr (N == 4) {
    return kBoxBasis4;
  } else if constexpr (N == 2) {
    return kBoxBasis2;
  } else {
    return kBoxBasis1;
  }
}

uint8_t clampedSample(int64_t value) {
  return static_cast<uint8_t>(std::clamp<int64_t>(value + 128, 0, 255));
}

// Whether frequency k has a nonzero basis value in some box of n: a quarter and a half
// give zero weight to some frequencies, whose coefficients are left out.
template <int N>
constexpr bool counts(int k) {
  for (int i = 0; i < N; ++i)
    if (boxBasis<N>()[i][k] != 0) return true;
  return false;
}

// Rows of coefficients to W box means across, then columns to H box means down; rows of
// zeros, and rows and columns of frequencies the boxes give no weight, are passed over. A
// row sum is at most 2^13 times the basis row's magnitudes (under 2^15): within 32 bits.
template <int W, int H>
void transform(const int32_t* x, unsigned rows, uint8_t* dest, int stride) {
  const auto& across = boxBasis<W>();
  const auto& down = boxBasis<H>();
  int used[8];
  int count = 0;
  for (int v = 0; v < 8; ++v) {
    if (counts<H>(v) && (v == 0 || (rows & (1u << v)))) used[count++] = v;
  }
  int32_t partial[8][W];  // [used row][box across]
  for (int n = 0; n < count; ++n) {
    const int32_t* row = x + used[n] * 8;
    for (int i = 0; i < W; ++i) {
      int32_t sum = 0;
      for (int u = 0; u < 8; ++u)
        if (counts<W>(u)) sum += across[i][u] * row[u];
      partial[n][i] = sum;
    }
  }
  constexpr int shift = 2 * kBasisBits;
  for (int j = 0; j < H; ++j) {
    for (int i = 0; i < W; ++i) {
      int64_t sum = int64_t{1} << (shift - 1);
      for (int n = 0; n < count; ++n) sum += int64_t{down[j][used[n]]} * partial[n][i];
      dest[j * stride + i] = clampedSample(sum >> shift);
    }
  }
}

using Transform = void (*)(const int32_t*, unsigned, uint8_t*, int);

// Indexed by the sizes across and down: 8, 4, 2, 1.
constexpr Transform kTransforms[4][4] = {
    {transform<8, 8>, transform<8, 4>, transform<8, 2>, transform<8, 1>},
    {transform<4, 8>, transform<4, 4>, transform<4, 2>, transform<4, 1>},
    {transform<2, 8>, transform<2, 4>, transform<2, 2>, transform<2, 1>},
    {transform<1, 8>, transform<1, 4>, transform<1, 2>, transform<1, 1>}};

int sizeIndex(int size) {
  return size == 8 ? 0 : size == 4 ? 1 : size == 2 ? 2 : 3;
}

}  // namespace

void dctReducedTransform(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest, int stride,
                         int width, int height) {
  int32_t x[64];
  unsigned rows = dctDequantise(coeffs, quant, x);
  // Row 0 counts only for its AC terms; without any, the block is flat.
  if (rows & 1u) {
    rows &= ~1u;
    if (std::any_of(x + 1, x + 8, [](int32_t c) { return c != 0; })) rows |= 1u;
  } else {
    std::fill(x, x + 8, 0);
  }
  if (rows == 0 || width * height == 1) {
    // The block's mean, as the full transform gives a flat block: (DC + 4) / 8, level
    // shifted.
    const uint8_t sample = clampedSample((x[0] + 4) >> 3);
    for (int r = 0; r < height; ++r) std::fill(dest + r * stride, dest + r * stride + width, sample);
    return;
  }
  kTransforms[sizeIndex(width)][sizeIndex(height)](x, rows, dest, stride);
}

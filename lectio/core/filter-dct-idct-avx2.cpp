// The DCT decoder's inverse transform on eight lanes: built for AVX2 alone and called only
// where the processor has it (filter-dct-idct.cpp asks). Both passes run on all eight rows
// or columns at once, with the same integer arithmetic as the other forms. Nothing from
// the standard library's inline code is used here, so no copy of it built for AVX2 can
// stand in for the one other files use.
#include <cstdint>

#ifdef __AVX2__
#include <immintrin.h>

#include "core/filter-dct-idct8_p.h"
#include "core/filter-dct_p.h"

namespace {

typedef int32_t Lanes8 __attribute__((vector_size(32)));

// out[j] = (in[0][j], ..., in[7][j]).
__attribute__((always_inline)) inline void transpose8(const __m256i* in, Lanes8* out) {
  const __m256i t0 = _mm256_unpacklo_epi32(in[0], in[1]), t1 = _mm256_unpackhi_epi32(in[0], in[1]);
  const __m256i t2 = _mm256_unpacklo_epi32(in[2], in[3]), t3 = _mm256_unpackhi_epi32(in[2], in[3]);
  const __m256i t4 = _mm256_unpacklo_epi32(in[4], in[5]), t5 = _mm256_unpackhi_epi32(in[4], in[5]);
  const __m256i t6 = _mm256_unpacklo_epi32(in[6], in[7]), t7 = _mm256_unpackhi_epi32(in[6], in[7]);
  const __m256i u[8] = {_mm256_unpacklo_epi64(t0, t2), _mm256_unpackhi_epi64(t0, t2),
                        _mm256_unpacklo_epi64(t1, t3), _mm256_unpackhi_epi64(t1, t3),
                        _mm256_unpacklo_epi64(t4, t6), _mm256_unpackhi_epi64(t4, t6),
                        _mm256_unpacklo_epi64(t5, t7), _mm256_unpackhi_epi64(t5, t7)};
  for (int j = 0; j < 4; ++j) {
    out[j] = (Lanes8)_mm256_permute2x128_si256(u[j], u[j + 4], 0x20);
    out[j + 4] = (Lanes8)_mm256_permute2x128_si256(u[j], u[j + 4], 0x31);
  }
}

// The coefficient clamped to 8193 each way, times its quantiser (at most 8193 x 65535, so
// 32 bits hold it), clamped to 8192, times the weight: the other forms' values exactly.
// Rows of zeros give zeros, so every row goes through without a branch on its contents.
// The DC term gets the rounding bias.
void dequantise(const int32_t* coeffs, const uint16_t* quant, __m256i* v) {
  const __m256i maxCoefficient = _mm256_set1_epi32(8193), minCoefficient = _mm256_set1_epi32(-8193);
  const __m256i maxDequantised = _mm256_set1_epi32(8192), minDequantised = _mm256_set1_epi32(-8192);
  for (int r = 0; r < 8; ++r) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(coeffs + 8 * r));
    const __m256i q =
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(quant + 8 * r)));
    const __m256i clamped = _mm256_min_epi32(_mm256_max_epi32(c, minCoefficient), maxCoefficient);
    const __m256i product = _mm256_min_epi32(
        _mm256_max_epi32(_mm256_mullo_epi32(clamped, q), minDequantised), maxDequantised);
    const __m256i weights =
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kIdctWeights + 8 * r)));
    v[r] = _mm256_mullo_epi32(product, weights);
  }
  v[0] = _mm256_add_epi32(v[0], _mm256_setr_epi32(4096, 0, 0, 0, 0, 0, 0, 0));
}

// Only the DC term: the whole block is one value.
bool storeFlat(const __m256i* v, uint8_t* dest, int stride) {
  __m256i rest = _mm256_blend_epi32(v[0], _mm256_setzero_si256(), 1);
  for (int r = 1; r < 8; ++r) rest = _mm256_or_si256(rest, v[r]);
  if (!_mm256_testz_si256(rest, rest)) return false;
  const int32_t dc = _mm256_cvtsi256_si32(v[0]);
  int sample = (((dc >> 13) + 512) & 1023) - 384;
  sample = sample < 0 ? 0 : sample > 255 ? 255 : sample;
  const __m128i eight = _mm_set1_epi8(static_cast<char>(sample));
  for (int r = 0; r < 8; ++r) _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + r * stride), eight);
  return true;
}

// Both passes, then the samples.
void transformRows(const __m256i* loaded, uint8_t* dest, int stride) {
  Lanes8 values[8];  // [value k], lanes the eight rows
  transpose8(loaded, values);
  idct8(values);
  __m256i rowPassed[8];
  for (int k = 0; k < 8; ++k) rowPassed[k] = (__m256i)values[k];
  Lanes8 rows[8];  // [row r], lanes the eight columns
  transpose8(rowPassed, rows);
  idct8(rows);
  for (int r = 0; r < 8; ++r) {
    const __m256i shifted = (__m256i)((((rows[r] >> 13) + 512) & 1023) - 384);
    const __m128i words =
        _mm_packs_epi32(_mm256_castsi256_si128(shifted), _mm256_extracti128_si256(shifted, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dest + r * stride), _mm_packus_epi16(words, words));
  }
}

}  // namespace

void dctInverseTransformAvx2(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest,
                             int stride) {
  __m256i v[8];
  dequantise(coeffs, quant, v);
  if (!storeFlat(v, dest, stride)) transformRows(v, dest, stride);
}
#endif

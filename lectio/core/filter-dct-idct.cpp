// The DCT decoder's inverse transform of one block: dequantise, eight row passes (rows
// of zeros skipped), one column pass over all eight columns at once as vector lanes,
// then the level shift and the clamp to 8-bit samples. Shifts and adds only, so every
// block decodes to the same samples on every machine.
#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/filter-dct-idct8_p.h"
#include "core/filter-dct_p.h"

namespace {

// A dequantised coefficient of 8-bit data never exceeds 2048 in magnitude; clamping
// damaged values well above that keeps the 32-bit transform free of overflow. Clamping
// the coefficient first to one more than that keeps the product in 32 bits and gives the
// same result, since quantisers are whole numbers.
constexpr int kMaxDequantised = 8192;
constexpr int kMaxCoefficient = kMaxDequantised + 1;

// Four 32-bit lanes: one SSE2 register on x86-64 (GCC and Clang map it onto what other
// targets have), with the same integer arithmetic as the scalar type.
typedef int32_t Lanes __attribute__((vector_size(16)));

int32_t levelShifted(int32_t value) {
  return (((value >> 13) + 512) & 1023) - 384;
}

int32_t dequantised(int32_t coeff, uint16_t quant) {
  const int c = std::clamp(coeff, -kMaxCoefficient, kMaxCoefficient);
  return std::clamp(c * quant, -kMaxDequantised, kMaxDequantised);
}

// Dequantised and prescaled coefficients with the rounding bias in the DC term, one
// value at a time; gives a bit per row that holds anything but zeros.
unsigned dequantisePlain(const int32_t* coeffs, const uint16_t* quant, int32_t* v) {
  unsigned rows = 0;
  for (int i = 0; i < 64; ++i) {
    v[i] = dequantised(coeffs[i], quant[i]) * kIdctWeights[i];
    if (v[i] != 0) rows |= 1u << (i / 8);
  }
  v[0] += 4096;
  return rows | 1u;
}

#ifdef __SSE2__
__m128i asWords(Lanes v) {
  __m128i words;
  std::memcpy(&words, &v, sizeof words);
  return words;
}

Lanes asLanes(__m128i words) {
  Lanes v;
  std::memcpy(&v, &words, sizeof v);
  return v;
}

// Eight coefficients, packed to 16 bits with saturation, dequantised as `dequantised`
// does, in 16-bit lanes. Saturating packs stand in for the clamps: a coefficient beyond 16
// bits is beyond kMaxCoefficient anyway, a quantiser above kMaxCoefficient gives the same
// clamped product as kMaxCoefficient, and so does a product beyond 16 bits.
__m128i dequantisedRow(__m128i c, const uint16_t* quant) {
  const __m128i maxCoefficient = _mm_set1_epi16(kMaxCoefficient);
  const __m128i maxDequantised = _mm_set1_epi16(kMaxDequantised);
  c = _mm_min_epi16(_mm_max_epi16(c, _mm_set1_epi16(-kMaxCoefficient)), maxCoefficient);
  __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quant));
  q = _mm_sub_epi16(q, _mm_subs_epu16(q, maxCoefficient));
  const __m128i low = _mm_mullo_epi16(c, q), high = _mm_mulhi_epi16(c, q);
  const __m128i product =
      _mm_packs_epi32(_mm_unpacklo_epi16(low, high), _mm_unpackhi_epi16(low, high));
  return _mm_min_epi16(_mm_max_epi16(product, _mm_set1_epi16(-kMaxDequantised)), maxDequantised);
}

// Row r of the coefficients packed to 16 bits; false (and zeros) when all are zero.
bool packedRow(const int32_t* coeffs, int r, __m128i* packed) {
  const __m128i* in = reinterpret_cast<const __m128i*>(coeffs + 8 * r);
  *packed = _mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(*packed, _mm_setzero_si128())) != 0xffff;
}

// The same as dequantisePlain, a row of eight at a time.
unsigned dequantiseSse2(const int32_t* coeffs, const uint16_t* quant, int32_t* v) {
  unsigned rows = 0;
  for (int r = 0; r < 8; ++r) {
    __m128i* out = reinterpret_cast<__m128i*>(v + 8 * r);
    __m128i c;
    if (!packedRow(coeffs, r, &c)) {
      _mm_storeu_si128(out, _mm_setzero_si128());
      _mm_storeu_si128(out + 1, _mm_setzero_si128());
      continue;
    }
    rows |= 1u << r;
    const __m128i product = dequantisedRow(c, quant + 8 * r);
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kIdctWeights + 8 * r));
    const __m128i low = _mm_mullo_epi16(product, w), high = _mm_mulhi_epi16(product, w);
    _mm_storeu_si128(out, _mm_unpacklo_epi16(low, high));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low, high));
  }
  v[0] += 4096;
  return rows | 1u;
}

// Level shift of eight results, then a saturating pack: the clamp to 0..255.
void storeSamples(Lanes left, Lanes right, uint8_t* dest) {
  const Lanes a = (((left >> 13) + 512) & 1023) - 384;
  const Lanes b = (((right >> 13) + 512) & 1023) - 384;
  const __m128i words = _mm_packs_epi32(asWords(a), asWords(b));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dest), _mm_packus_epi16(words, words));
}

// out[j] = (in[0][j], in[1][j], in[2][j], in[3][j]).
void transpose4(const Lanes* in, Lanes* out) {
  const __m128i a = asWords(in[0]), b = asWords(in[1]), c = asWords(in[2]), d = asWords(in[3]);
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), cd0 = _mm_unpacklo_epi32(c, d);
  const __m128i ab1 = _mm_unpackhi_epi32(a, b), cd1 = _mm_unpackhi_epi32(c, d);
  out[0] = asLanes(_mm_unpacklo_epi64(ab0, cd0));
  out[1] = asLanes(_mm_unpackhi_epi64(ab0, cd0));
  out[2] = asLanes(_mm_unpacklo_epi64(ab1, cd1));
  out[3] = asLanes(_mm_unpackhi_epi64(ab1, cd1));
}

// Both passes on four lanes at a time: the block is transposed in 4 x 4 quarters so that
// the row pass runs on four rows at once, and back for the column pass.
void transformLanes(const int32_t* v, uint8_t* dest, int stride) {
  Lanes rows[2][8];  // [half of the rows][value k], lanes the four rows
  for (int rowHalf = 0; rowHalf < 2; ++rowHalf) {
    for (int valueHalf = 0; valueHalf < 2; ++valueHalf) {
      Lanes quarter[4];
      for (int i = 0; i < 4; ++i)
        std::memcpy(&quarter[i], v + 8 * (4 * rowHalf + i) + 4 * valueHalf, sizeof(Lanes));
      transpose4(quarter, rows[rowHalf] + 4 * valueHalf);
    }
    idct8(rows[rowHalf]);
  }
  Lanes columns[2][8];  // [half of the columns][row r], lanes the four columns
  for (int columnHalf = 0; columnHalf < 2; ++columnHalf) {
    for (int rowHalf = 0; rowHalf < 2; ++rowHalf)
      transpose4(rows[rowHalf] + 4 * columnHalf, columns[columnHalf] + 4 * rowHalf);
    idct8(columns[columnHalf]);
  }
  for (int r = 0; r < 8; ++r) storeSamples(columns[0][r], columns[1][r], dest + r * stride);
}
#endif

// Rows with more than their first value, then the columns, into samples.
void transformPlain(int32_t* v, unsigned rows, uint8_t* dest, int stride) {
  for (int r = 0; r < 8; ++r) {
    if (rows & (1u << r)) idct8(v + 8 * r);
  }
  int column[8];
  for (int c = 0; c < 8; ++c) {
    for (int k = 0; k < 8; ++k) column[k] = v[8 * k + c];
    idct8(column);
    for (int r = 0; r < 8; ++r)
      dest[r * stride + c] = static_cast<uint8_t>(std::clamp(levelShifted(column[r]), 0, 255));
  }
}

// Only the DC term: the whole block is one value.
bool storeFlat(const int32_t* v, unsigned rows, uint8_t* dest, int stride) {
  if (rows != 1) return false;
  for (int c = 1; c < 8; ++c)
    if (v[c] != 0) return false;
  const uint8_t sample = static_cast<uint8_t>(std::clamp(levelShifted(v[0]), 0, 255));
  for (int r = 0; r < 8; ++r) std::memset(dest + r * stride, sample, 8);
  return true;
}

}  // namespace

unsigned dctDequantise(const int32_t* coeffs, const uint16_t* quant, int32_t* out) {
  unsigned rows = 0;
#ifdef __SSE2__
  for (int r = 0; r < 8; ++r) {
    __m128i c;
    if (!packedRow(coeffs, r, &c)) continue;
    rows |= 1u << r;
    const __m128i product = dequantisedRow(c, quant + 8 * r);
    __m128i* row = reinterpret_cast<__m128i*>(out + 8 * r);
    _mm_storeu_si128(row, _mm_srai_epi32(_mm_unpacklo_epi16(product, product), 16));
    _mm_storeu_si128(row + 1, _mm_srai_epi32(_mm_unpackhi_epi16(product, product), 16));
  }
#else
  for (int i = 0; i < 64; ++i) {
    out[i] = dequantised(coeffs[i], quant[i]);
    if (out[i] != 0) rows |= 1u << (i / 8);
  }
#endif
  return rows;
}

DctTransform dctFastestTransform() {
#if defined(__SSE2__) && defined(KEL_DCT_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return dctInverseTransformAvx2;
#endif
  return dctInverseTransformNarrow;
}

void dctInverseTransform(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest, int stride) {
  dctFastestTransform()(coeffs, quant, dest, stride);
}

void dctInverseTransformNarrow(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest,
                               int stride) {
#ifdef __SSE2__
  int32_t v[64];
  const unsigned rows = dequantiseSse2(coeffs, quant, v);
  if (!storeFlat(v, rows, dest, stride)) transformLanes(v, dest, stride);
#else
  dctInverseTransformPlain(coeffs, quant, dest, stride);
#endif
}

void dctInverseTransformPlain(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest,
                              int stride) {
  int32_t v[64];
  const unsigned rows = dequantisePlain(coeffs, quant, v);
  if (!storeFlat(v, rows, dest, stride)) transformPlain(v, rows, dest, stride);
}

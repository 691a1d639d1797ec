// The DCT decoder's YCbCr to RGB conversion, sixteen pixels at a time: built for AVX2 alone
// and called only where the processor has it (filter-dct-rows.cpp asks). The arithmetic is
// that of the SSE2 form, in 16-bit lanes, so every pixel comes out the same. Nothing from
// the standard library's inline code is used here, so no copy of it built for AVX2 can
// stand in for the one other files use.
#include <cstdint>

#ifdef __AVX2__
#include <immintrin.h>

#include "core/filter-dct_p.h"

namespace {

// For each of the three 16-byte stores and each channel: which pixel's byte goes where
// (0x80: none), so that red, green and blue interleave.
struct InterleaveMasks {
  alignas(16) int8_t bytes[3][3][16];
};

constexpr InterleaveMasks makeMasks() {
  InterleaveMasks masks{};
  for (int store = 0; store < 3; ++store) {
    for (int channel = 0; channel < 3; ++channel) {
      for (int i = 0; i < 16; ++i) {
        const int j = 16 * store + i;
        masks.bytes[store][channel][i] = j % 3 == channel ? static_cast<int8_t>(j / 3) : int8_t(-128);
      }
    }
  }
  return masks;
}

constexpr InterleaveMasks kMasks = makeMasks();

// Pairs (first, second) times (f1, f2), plus add, shifted down by 16, in 16-bit lanes.
__m256i shiftedSum(__m256i first, __m256i second, int16_t f1, int16_t f2, int add) {
  const __m256i factors = _mm256_set1_epi32(static_cast<int32_t>(
      static_cast<uint32_t>(static_cast<uint16_t>(f1)) | static_cast<uint32_t>(static_cast<uint16_t>(f2)) << 16));
  const __m256i bias = _mm256_set1_epi32(add);
  const __m256i low =
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(first, second), factors), bias);
  const __m256i high =
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(first, second), factors), bias);
  return _mm256_packs_epi32(_mm256_srai_epi32(low, 16), _mm256_srai_epi32(high, 16));
}

// Sixteen words to sixteen bytes in order, saturated, then flipped.
__m128i toBytes(__m256i words, __m128i flip) {
  const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
  return _mm_xor_si128(_mm256_castsi256_si128(packed), flip);
}

__m256i widened(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

}  // namespace

int dctYccToRgbAvx2(const uint8_t* yy, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                    int width, uint8_t invert) {
  const __m256i offset = _mm256_set1_epi16(128), two = _mm256_set1_epi16(2);
  const __m128i flip = _mm_set1_epi8(static_cast<char>(invert));
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i y16 = widened(yy + x);
    const __m256i b16 = _mm256_sub_epi16(widened(cb + x), offset);
    const __m256i r16 = _mm256_sub_epi16(widened(cr + x), offset);
    const __m256i red =
        _mm256_add_epi16(_mm256_add_epi16(y16, r16), shiftedSum(r16, two, 26345, 16384, 0));
    const __m256i green =
        _mm256_add_epi16(_mm256_sub_epi16(y16, r16), shiftedSum(b16, r16, -22553, 18734, 32768));
    const __m256i blue = _mm256_add_epi16(_mm256_add_epi16(y16, _mm256_add_epi16(b16, b16)),
                                          shiftedSum(b16, two, -14942, 16384, 0));
    const __m128i channels[3] = {toBytes(red, flip), toBytes(green, flip), toBytes(blue, flip)};
    for (int store = 0; store < 3; ++store) {
      __m128i bytes = _mm_setzero_si128();
      for (int channel = 0; channel < 3; ++channel) {
        const __m128i mask =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.bytes[store][channel]));
        bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(channels[channel], mask));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 16 * store), bytes);
    }
  }
  return x;
}
#endif

// Source-over of premultiplied rows, one pixel at a time and four at a time.
#include "SourceOver_p.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace NSPictor {

void OverRowPlain(const uint32_t* src, uint32_t* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    const uint32_t a = s >> 24;
    if (a == 0) continue;
    if (a == 255) {
      dst[i] = s;
      continue;
    }
    // Red and blue, then alpha and green, two bytes a word at once: d x (255 - a) / 255.
    const uint32_t d = dst[i], keep = 255 - a;
    uint32_t rb = (d & 0x00FF00FFu) * keep + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) * keep + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    dst[i] = s + (rb | ag);
  }
}

#ifdef __SSE2__
void OverRow(const uint32_t* src, uint32_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(255);
  const __m128i full = _mm_set1_epi16(255), half = _mm_set1_epi16(0x80);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i alpha = _mm_srli_epi32(s, 24);
    const __m128i clear = _mm_cmpeq_epi32(alpha, zero);
    if (_mm_movemask_epi8(clear) == 0xFFFF) continue;
    __m128i* out = reinterpret_cast<__m128i*>(dst + i);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xFFFF) {
      _mm_storeu_si128(out, s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(out);
    // 255 - a in each 16-bit lane of its pixel, two pixels a register.
    const __m128i keep = _mm_sub_epi16(full, _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
    auto scaled = [&](__m128i channels, __m128i keeps) {
      const __m128i t = _mm_add_epi16(_mm_mullo_epi16(channels, keeps), half);
      return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    const __m128i low = scaled(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(keep, keep));
    const __m128i high = scaled(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(keep, keep));
    const __m128i over = _mm_add_epi32(s, _mm_packus_epi16(low, high));
    _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, over)));
  }
  OverRowPlain(src + i, dst + i, count - i);
}
#else
void OverRow(const uint32_t* src, uint32_t* dst, int count) {
  OverRowPlain(src, dst, count);
}
#endif

}  // namespace NSPictor

// The DCT decoder's samples to pixels, one MCU row at a time: each component's plane
// row is widened to the (reduced) image's width by repeating samples, then the rows are colour
// converted (YCbCr, YCCK) or interleaved into the output row.
#include <algorithm>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/filter-dct.h"
#include "core/YccPixel.h"
#include "core/filter-dct_p.h"

namespace {

#ifdef __SSE2__
// The same for eight pixels in 16-bit lanes, written interleaved with the fourth
// component (YCCK's K) or, for three, with four-byte stores that the next pixel
// overwrites in part: the caller leaves the row's last pixel to the plain loop. Each
// factor is split into whole multiples of 65536, which pass the shift unchanged, and a
// remainder that fits 16 bits: 91881 = 65536 + 26345, -46802 = -65536 + 18734,
// 116130 = 2 * 65536 - 14942; the 32768 of rounding rides along as 2 * 16384. The
// saturating pack is the clamp.
void yccEight(const uint8_t* yy, const uint8_t* cb, const uint8_t* cr, const uint8_t* k,
              uint8_t invert, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i offset = _mm_set1_epi16(128);
  auto load = [zero](const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  };
  const __m128i y16 = load(yy);
  const __m128i b16 = _mm_sub_epi16(load(cb), offset);
  const __m128i r16 = _mm_sub_epi16(load(cr), offset);
  const __m128i two = _mm_set1_epi16(2);
  // Pairs (value, other) times (factor, factor of other), shifted down by 16.
  auto shiftedSum = [](__m128i first, __m128i second, int16_t f1, int16_t f2, int add) {
    const __m128i factors = _mm_set_epi16(f2, f1, f2, f1, f2, f1, f2, f1);
    const __m128i bias = _mm_set1_epi32(add);
    const __m128i low =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(first, second), factors), bias);
    const __m128i high =
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(first, second), factors), bias);
    return _mm_packs_epi32(_mm_srai_epi32(low, 16), _mm_srai_epi32(high, 16));
  };
  const __m128i redWords =
      _mm_add_epi16(_mm_add_epi16(y16, r16), shiftedSum(r16, two, 26345, 16384, 0));
  const __m128i greenWords =
      _mm_add_epi16(_mm_sub_epi16(y16, r16), shiftedSum(b16, r16, -22553, 18734, 32768));
  const __m128i blueWords = _mm_add_epi16(_mm_add_epi16(y16, _mm_add_epi16(b16, b16)),
                                          shiftedSum(b16, two, -14942, 16384, 0));
  const __m128i flip = _mm_set1_epi8(static_cast<char>(invert));
  const __m128i red = _mm_xor_si128(_mm_packus_epi16(redWords, redWords), flip);
  const __m128i green = _mm_xor_si128(_mm_packus_epi16(greenWords, greenWords), flip);
  const __m128i blue = _mm_xor_si128(_mm_packus_epi16(blueWords, blueWords), flip);
  const __m128i fourth =
      k ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k)) : _mm_setzero_si128();
  const __m128i redGreen = _mm_unpacklo_epi8(red, green);
  const __m128i blueFourth = _mm_unpacklo_epi8(blue, fourth);
  const __m128i pixels[2] = {_mm_unpacklo_epi16(redGreen, blueFourth),
                             _mm_unpackhi_epi16(redGreen, blueFourth)};
  if (k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), pixels[1]);
    return;
  }
  uint32_t four[8];
  std::memcpy(four, pixels, sizeof four);
  for (int i = 0; i < 8; ++i) std::memcpy(out + 3 * i, &four[i], 4);
}
#endif

// Eight pixels at a time where SSE2 is there, step bytes per pixel (4: k gives the
// fourth byte).
void yccToRgb(const uint8_t* yy, const uint8_t* cb, const uint8_t* cr, const uint8_t* k,
              uint8_t* out, int width, int step, uint8_t invert) {
  int x = 0;
#ifdef KEL_DCT_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && step == 3) x = dctYccToRgbAvx2(yy, cb, cr, out, width, invert);
#endif
#ifdef __SSE2__
  // Three-byte pixels are stored four bytes wide: the row's last pixel goes below.
  const int fastEnd = step == 4 ? width : width - 1;
  for (; x + 8 <= fastEnd; x += 8)
    yccEight(yy + x, cb + x, cr + x, step == 4 ? k + x : nullptr, invert, out + x * step);
#endif
  for (; x < width; ++x) {
    uint8_t* pixel = out + static_cast<size_t>(x) * step;
    yccPixel(yy[x], cb[x], cr[x], invert, pixel, pixel + 1, pixel + 2);
    if (step == 4) pixel[3] = k[x];
  }
}

// Repeats each sample to fill width: sample x * sampling / maxSampling for pixel x.
void widen(const uint8_t* source, uint8_t* wide, int width, int sampling, int maxSampling) {
  if (maxSampling == 2 * sampling) {
    const int pairs = width / 2;
    int i = 0;
#ifdef __SSE2__
    for (; i + 16 <= pairs; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + 2 * i), _mm_unpacklo_epi8(bytes, bytes));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + 2 * i + 16), _mm_unpackhi_epi8(bytes, bytes));
    }
#endif
    for (; i < pairs; ++i) wide[2 * i] = wide[2 * i + 1] = source[i];
    if (width & 1) wide[width - 1] = source[pairs];
    return;
  }
  for (int x = 0; x < width; ++x) wide[x] = source[x * sampling / maxSampling];
}

}  // namespace

void DCTStream::preparePlanes(const int* blocksAcross) {
  fullTransform = dctFastestTransform();
  for (int comp = 0; comp < numComps; ++comp) {
    planeStride[comp] = blocksAcross[comp] * compBlockWidth[comp];
    planes[comp].assign(
        static_cast<size_t>(planeStride[comp]) * compBlockHeight[comp] * comps[comp].vSample, 0);
    if (comps[comp].hSample * compBlockWidth[comp] != mcuWidth / scale)
      wideRows[comp].assign(static_cast<size_t>(outWidth), 0);
  }
}

uint8_t* DCTStream::planeBlock(int comp, int bx, int by) {
  return planes[comp].data() + (static_cast<size_t>(by) * compBlockHeight[comp] * planeStride[comp] +
                                bx * compBlockWidth[comp]);
}

void DCTStream::transformBlock(int comp, const int32_t* coeffs, const uint16_t* quant,
                               uint8_t* dest) {
  const int blockWidth = compBlockWidth[comp], blockHeight = compBlockHeight[comp];
  if (blockWidth == 8 && blockHeight == 8) {
    fullTransform(coeffs, quant, dest, planeStride[comp]);
  } else {
    dctReducedTransform(coeffs, quant, dest, planeStride[comp], blockWidth, blockHeight);
  }
}

// Row `row` of the MCU row as pixels of this component, outWidth samples: the plane
// holds hSample * compBlockWidth of them for every mcuWidth / scale pixels across, and
// likewise down.
const uint8_t* DCTStream::componentRow(int comp, int row) {
  const int across = comps[comp].hSample * compBlockWidth[comp];
  const int down = comps[comp].vSample * compBlockHeight[comp];
  const uint8_t* source = planes[comp].data() + static_cast<size_t>(row * down / (mcuHeight / scale)) *
                                                    planeStride[comp];
  if (across == mcuWidth / scale) return source;
  widen(source, wideRows[comp].data(), outWidth, across, mcuWidth / scale);
  return wideRows[comp].data();
}

void DCTStream::convertRow(const uint8_t* const* source, uint8_t* out) {
  if (numComps == 1) {
    std::memcpy(out, source[0], static_cast<size_t>(outWidth));
    return;
  }
  if (colorTransform != 0 && numComps >= 3) {
    yccToRgb(source[0], source[1], source[2], numComps == 4 ? source[3] : nullptr, out, outWidth,
             numComps, numComps == 4 ? 0xff : 0);
    return;
  }
  for (int comp = 0; comp < numComps; ++comp) {
    const uint8_t* samples = source[comp];
    for (int x = 0; x < outWidth; ++x) out[x * numComps + comp] = samples[x];
  }
}

void DCTStream::convertMcuRow(uint8_t* out, int rows) {
  const size_t stride = static_cast<size_t>(outWidth) * numComps;
  for (int row = 0; row < rows; ++row) {
    const uint8_t* source[4] = {};
    for (int comp = 0; comp < numComps; ++comp) source[comp] = componentRow(comp, row);
    convertRow(source, out + row * stride);
  }
}

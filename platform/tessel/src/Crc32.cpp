// Folding by carry-less multiplication: four 128-bit lanes are carried forward over 64 bytes at
// a time, then folded into one, reduced to 64 and to 32 bits, and the last step is a Barrett
// reduction. Everything is in the bit-reflected order the zip CRC uses, so each constant is
// reflect32(x^n mod P) << 1 (the shift makes up for the product of two reflected values landing
// one bit low); x^n is the distance the folded bits travel.
#include "Crc32_p.h"

#include <zlib.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KEL_CRC_FOLDING 1
#endif

namespace NSZip {
namespace {

// Below this the set-up of the folding costs more than zlib's tables.
constexpr size_t kFoldMinimum = 64;

#if KEL_CRC_FOLDING

constexpr long long kFourLanesLow = 0x154442bd4;   // x^(4*128+32)
constexpr long long kFourLanesHigh = 0x1c6e41596;  // x^(4*128-32)
constexpr long long kOneLaneLow = 0x1751997d0;     // x^(128+32)
constexpr long long kOneLaneHigh = 0x0ccaa009e;    // x^(128-32)
constexpr long long kTo32 = 0x163cd6124;           // x^64
constexpr long long kQuotient = 0x1f7011641;       // floor(x^64 / P), reflected over 33 bits
constexpr long long kPolynomial = 0x1db710641;     // P, reflected over 33 bits

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i lane, __m128i constants,
                                                               __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse4.1"))) inline __m128i Load(const uint8_t* data) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

// `size` is at least 64 and a multiple of 16; `state` is the CRC register (inverted CRC).
__attribute__((target("pclmul,sse4.1"))) uint32_t FoldBlocks(uint32_t state,
                                                             const uint8_t* data, size_t size) {
  __m128i lanes[4] = {Load(data), Load(data + 16), Load(data + 32), Load(data + 48)};
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(state)));
  data += 64;
  size -= 64;
  const __m128i fourLanes = _mm_set_epi64x(kFourLanesHigh, kFourLanesLow);
  for (; size >= 64; data += 64, size -= 64)
    for (int i = 0; i < 4; ++i) lanes[i] = Fold(lanes[i], fourLanes, Load(data + 16 * i));

  const __m128i oneLane = _mm_set_epi64x(kOneLaneHigh, kOneLaneLow);
  __m128i folded = lanes[0];
  for (int i = 1; i < 4; ++i) folded = Fold(folded, oneLane, lanes[i]);
  for (; size >= 16; data += 16, size -= 16) folded = Fold(folded, oneLane, Load(data));

  // 128 bits to 96: the low half moves up by x^(128-32) onto the high half.
  folded = _mm_xor_si128(_mm_clmulepi64_si128(folded, oneLane, 0x10), _mm_srli_si128(folded, 8));
  // 96 to 64: the low 32 bits move up by x^64.
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  folded = _mm_xor_si128(_mm_srli_si128(folded, 4),
                         _mm_clmulepi64_si128(_mm_and_si128(folded, low32),
                                              _mm_set_epi64x(0, kTo32), 0x00));
  // Barrett: the remainder of the 64 bits left, by the quotient and the polynomial.
  const __m128i barrett = _mm_set_epi64x(kQuotient, kPolynomial);
  __m128i estimate = _mm_clmulepi64_si128(_mm_and_si128(folded, low32), barrett, 0x10);
  estimate = _mm_clmulepi64_si128(_mm_and_si128(estimate, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(folded, estimate), 1));
}

bool CanFold() {
  static const bool supported =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return supported;
}

#endif

}  // namespace

uint32_t Crc32Plain(uint32_t crc, const uint8_t* data, size_t size) {
  // zlib answers 0 for no buffer whatever the CRC so far; nothing added keeps it.
  return size == 0 ? crc : static_cast<uint32_t>(crc32_z(crc, data, size));
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
#if KEL_CRC_FOLDING
  if (size >= kFoldMinimum && CanFold()) {
    const size_t blocks = size & ~static_cast<size_t>(15);
    crc = ~FoldBlocks(~crc, data, blocks);
    return Crc32Plain(crc, data + blocks, size - blocks);
  }
#endif
  return Crc32Plain(crc, data, size);
}

}  // namespace NSZip

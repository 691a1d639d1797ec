// Not part of the interface: the prescaling weights and one pass of the DCT decoder's
// inverse transform, shared by its plain, SSE2 and AVX2 forms. Internal linkage in every
// file that includes it, so that a copy built for AVX2 never stands in for another.
#ifndef LECTIO_CORE_FILTER_DCT_IDCT8_P_H
#define LECTIO_CORE_FILTER_DCT_IDCT8_P_H

#include <cstdint>

// Prescaling weights of the inverse DCT, natural order.
static constexpr int16_t kIdctWeights[64] = {
    1024, 1138, 1730, 1609, 1024, 1609, 1730, 1138, 1138, 1264, 1922, 1788, 1138, 1788, 1922, 1264,
    1730, 1922, 2923, 2718, 1730, 2718, 2923, 1922, 1609, 1788, 2718, 2528, 1609, 2528, 2718, 1788,
    1024, 1138, 1730, 1609, 1024, 1609, 1730, 1138, 1609, 1788, 2718, 2528, 1609, 2528, 2718, 1788,
    1730, 1922, 2923, 2718, 1730, 2718, 2923, 1922, 1138, 1264, 1922, 1788, 1138, 1788, 1922, 1264};

// One pass of the inverse DCT over eight values; T is int for a row, Lanes for four
// columns together.
template <typename T>
static inline void idct8(T* v) {
  const T x0 = v[0], x1 = v[1], x2 = v[2], x3 = v[3], x4 = v[4], x5 = v[5], x6 = v[6], x7 = v[7];
  const T s = x0 + x4, d = x0 - x4;
  const T a = x2 + (x2 >> 5), b = x6 + (x6 >> 5);
  const T e2 = (x2 >> 4) + (b >> 2) + (a >> 2) - b;
  const T e6 = a + (x6 >> 4) + (b >> 2) - (a >> 2);
  const T f0 = s + e6, f3 = s - e6, f1 = d + e2, f2 = d - e2;
  const T p = x1 + x7 + x3, q = x1 + x7 - x3, t = x1 - x7 + x5, u = x1 - x7 - x5;
  const T p1 = (p >> 9) - p, t1 = (t >> 9) - t;
  const T pp = (p1 >> 2) - p1 + (t >> 1);
  const T qq = (t1 >> 2) - t1 - (p >> 1);
  const T m = (u >> 3) - (u >> 7), n = (q >> 3) - (q >> 7);
  const T o = u + n + ((n - (q >> 11)) >> 1) - m;
  const T l = q - m - ((m - (u >> 11)) >> 1) - n;
  v[0] = f0 + pp;
  v[7] = f0 - pp;
  v[1] = f1 + o;
  v[6] = f1 - o;
  v[2] = f2 + l;
  v[5] = f2 - l;
  v[3] = f3 + qq;
  v[4] = f3 - qq;
}

#endif  // LECTIO_CORE_FILTER_DCT_IDCT8_P_H

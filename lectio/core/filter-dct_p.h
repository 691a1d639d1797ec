// Not part of the interface: tables and pixel arithmetic shared by the DCT decoder's files.
#ifndef LECTIO_CORE_FILTER_DCT_P_H
#define LECTIO_CORE_FILTER_DCT_P_H

#include <cstdint>

// Natural (row-major) index of each zig-zag position.
extern const int kDctZigZag[64];

// The 8 x 8 samples of one block of coefficients (natural order) with its quantiser,
// written as eight rows of eight bytes, stride bytes apart (filter-dct-idct.cpp).
// SSE2 where the target has it; the plain form gives the same samples everywhere.
void dctInverseTransform(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest, int stride);
void dctInverseTransformPlain(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest,
                              int stride);

#endif  // LECTIO_CORE_FILTER_DCT_P_H

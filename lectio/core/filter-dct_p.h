// Not part of the interface: tables and pixel arithmetic shared by the DCT decoder's files.
#ifndef LECTIO_CORE_FILTER_DCT_P_H
#define LECTIO_CORE_FILTER_DCT_P_H

#include <cstdint>

// Natural (row-major) index of each zig-zag position.
extern const int kDctZigZag[64];

// An amplitude of size bits (1 to 16) extended to its signed value.
inline int extendAmplitude(int bits, int size) {
  return bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
}

// The 8 x 8 samples of one block of coefficients (natural order) with its quantiser,
// written as eight rows of eight bytes, stride bytes apart (filter-dct-idct.cpp).
// SSE2 where the target has it; the plain form gives the same samples everywhere.
void dctInverseTransform(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest, int stride);
// The form dctInverseTransform takes on this processor, for callers that transform many
// blocks.
typedef void (*DctTransform)(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest,
                             int stride);
DctTransform dctFastestTransform();
void dctInverseTransformPlain(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest,
                              int stride);

// The SSE2 form alone, where the target has SSE2 (else the plain form): the test compares
// it too on machines where dctInverseTransform takes the AVX2 form.
void dctInverseTransformNarrow(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest,
                               int stride);
#ifdef KEL_DCT_AVX2
// The same samples on eight AVX2 lanes (filter-dct-idct-avx2.cpp); only where the processor
// has AVX2.
void dctInverseTransformAvx2(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest,
                             int stride);
// YCbCr to three-byte RGB (each byte XORed with invert), sixteen pixels at a time from the
// row's start (filter-dct-rows-avx2.cpp); gives the pixels done, the rest left to the caller.
// Only where the processor has AVX2.
int dctYccToRgbAvx2(const uint8_t* yy, const uint8_t* cb, const uint8_t* cr, uint8_t* out,
                    int width, uint8_t invert);
#endif

// Dequantised coefficients, clamped as the inverse transforms clamp them; gives a bit per
// row that holds anything but zeros (the rows without one are left as they were). SSE2
// where the target has it, the same values everywhere.
unsigned dctDequantise(const int32_t* coeffs, const uint16_t* quant, int32_t* out);

// The samples of a block reduced to width x height (each 8, 4, 2 or 1), each the mean of
// the full-size samples it stands for (filter-dct-reduced.cpp). A block with only its DC
// term gives the full-size value.
void dctReducedTransform(const int32_t* coeffs, const uint16_t* quant, uint8_t* dest, int stride,
                         int width, int height);

#endif  // LECTIO_CORE_FILTER_DCT_P_H

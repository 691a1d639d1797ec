// The 54 named 8 x 8 two-colour hatch bitmaps of hatch brushes (brush type 4009), shared
// by every renderer that fills with them, and a hatch tile as a PNG picture.
//
// Pure functions, any thread. A name not in the table (compared exactly) selects "cross".
#pragma once

#include <cstdint>
#include <string>

namespace NSPictor {

// 64 bytes, one per cell, rows top first and each row left to right: `first` for cells 0 (the
// lines and dots), `second` for cells 1 (the background).
void GetHatchBitmap(const std::wstring& name, uint8_t out[64], uint8_t first, uint8_t second);
// The same as 192 bytes, three (red, green, blue) per cell.
void GetHatchBitmapRGB(const std::wstring& name, uint8_t out[192], const uint8_t first[3],
                       const uint8_t second[3]);

// The hatch as an 8 x 8 PNG picture (red, green, blue and alpha; the lines in the first
// colour and alpha, the background in the second), Base64 on one line; empty when the
// encoder fails.
std::string GetHatchBase64(const std::wstring& name, uint8_t r1, uint8_t g1, uint8_t b1,
                           uint8_t alpha1, uint8_t r2, uint8_t g2, uint8_t b2, uint8_t alpha2);

}  // namespace NSPictor

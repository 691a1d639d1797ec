// The 54 named 8 x 8 two-colour hatch bitmaps of hatch brushes.
#pragma once

#include <cstdint>
#include <string>

namespace Scribo {

// 64 bytes, one per cell, rows top first and each row left to right: `first` for cells 0 (the
// lines and dots), `second` for cells 1 (the background). A name not in the table (compared
// exactly) selects "cross".
void GetHatchBitmap(const std::wstring& name, uint8_t out[64], uint8_t first, uint8_t second);
// The same as 192 bytes, three (red, green, blue) per cell.
void GetHatchBitmapRGB(const std::wstring& name, uint8_t out[192], const uint8_t first[3],
                       const uint8_t second[3]);

}  // namespace Scribo

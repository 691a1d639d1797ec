/*
 * Checks that named hatch patterns expand to 8 by 8 cells, both as two characters chosen by the
 * caller and as three-byte colours.
 */
#include "document/Hatch.h"

#include <gtest/gtest.h>

#include <string>

using namespace Scribo;

namespace {

std::string Picture(const std::wstring& name) {
  uint8_t cells[64];
  GetHatchBitmap(name, cells, '#', '.');
  std::string rows;
  for (int i = 0; i < 64; ++i)
    rows += static_cast<char>(cells[i]) + std::string(i % 8 == 7 ? "\n" : "");
  return rows;
}

}  // namespace

TEST(Hatch, BitmapsExpandRowByRowFromTheLeftmostCell) {
  EXPECT_EQ(Picture(L"dkHorz"),
            "########\n########\n........\n........\n########\n########\n........\n........\n");
  // A printed row takes 9 characters with its newline, so offset 27 is row 3.
  EXPECT_EQ(Picture(L"pct90").substr(27, 9), "####.###\n");
  EXPECT_EQ(Picture(L"Horz"), Picture(L"cross"));
  EXPECT_EQ(Picture(L"smGrid"), Picture(L"cross"));
  EXPECT_EQ(Picture(L"zigZag").substr(0, 9), "#......#\n");

  uint8_t rgb[192];
  const uint8_t ink[3] = {1, 2, 3};
  const uint8_t paper[3] = {9, 8, 7};
  GetHatchBitmapRGB(L"narVert", rgb, ink, paper);
  // The first cell is paper (9, 8, 7), the second ink (1, 2, 3).
  EXPECT_EQ(std::string(rgb, rgb + 6), std::string("\x09\x08\x07\x01\x02\x03"));
}

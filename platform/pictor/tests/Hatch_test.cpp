/*
 * Checks 8 x 8 hatch patterns in three forms: one byte per cell, RGB triples and a base64 PNG
 * tile. Cells become lines of text to compare with literals, while the tile goes back through the
 * base64 and picture decoders before its pixels are judged.
 */
#include "pictor/Hatch.h"

#include <pictor/GrObjectPtr.h>
#include <pictor/Image.h>
#include <tessel/Base64.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NSPictor;

namespace {

// Each row takes nine characters, eight cells and a newline, so row n starts at 9 * n: offset 27
// is the fourth row.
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
  EXPECT_EQ(Picture(L"pct90").substr(27, 9), "####.###\n");
  EXPECT_EQ(Picture(L"Horz"), Picture(L"cross"));
  EXPECT_EQ(Picture(L"smGrid"), Picture(L"cross"));
  EXPECT_EQ(Picture(L"zigZag").substr(0, 9), "#......#\n");

  uint8_t rgb[192];
  const uint8_t ink[3] = {1, 2, 3};
  const uint8_t paper[3] = {9, 8, 7};
  // 64 cells of three bytes fill the 192; the first cell is paper and the second ink, so swapped
  // colours would show.
  GetHatchBitmapRGB(L"narVert", rgb, ink, paper);
  EXPECT_EQ(std::string(rgb, rgb + 6), std::string("\x09\x08\x07\x01\x02\x03"));
}

// The tile decodes (libpng) to the bitmap in the two colours with their alphas.
TEST(Hatch, TileIsAnEightByEightPngInBothColoursAndAlphas) {
  const std::string base64 = GetHatchBase64(L"dkHorz", 10, 20, 30, 255, 200, 150, 100, 64);
  ASSERT_FALSE(base64.empty());
  EXPECT_EQ(base64.find_first_of("\r\n"), std::string::npos);
  std::vector<uint8_t> png;
  ASSERT_TRUE(NSBase64::Decode(base64, png));
  NSPictor::GrObjectPtr<Aggplus::CImage> image(new Aggplus::CImage());
  ASSERT_TRUE(image->Decode(png.data(), png.size()));
  ASSERT_EQ(image->GetWidth(), 8u);
  ASSERT_EQ(image->GetHeight(), 8u);
  const uint8_t* row0 = image->GetData();                           // a line row
  const uint8_t* row2 = image->GetData() + 2 * image->GetStride();  // a background row
  // Pixels are stored blue, green, red, alpha, so the 10, 20, 30 passed in reads back as 30, 20,
  // 10.
  EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 4), (std::vector<uint8_t>{30, 20, 10, 255}));
  EXPECT_EQ(std::vector<uint8_t>(row2, row2 + 4), (std::vector<uint8_t>{100, 150, 200, 64}));
}

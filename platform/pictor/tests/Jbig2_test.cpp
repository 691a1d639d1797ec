// The JBIG2 encoder judged by jbig2dec: every page decodes to its source bitmap, bit for bit.
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pictor/Jbig2.h"

namespace {

using NSImages::CJbig2Context;
using NSImages::CPixJbig2;

void WriteFile(const std::string& path, const uint8_t* data, int length) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data), length);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bitmap as a binary PBM, the form jbig2dec writes (1 is black, rows padded to bytes).
std::string AsPbm(const CPixJbig2& pix) {
  // The result is compared as a whole string, so the header must match jbig2dec's byte for byte,
  // and so must the padding bits: a row 37 pixels wide takes 5 bytes, the last 3 bits unused.
  std::string pbm = "P4\n" + std::to_string(pix.GetWidth()) + " " +
                    std::to_string(pix.GetHeight()) + "\n";
  for (uint32_t y = 0; y < pix.GetHeight(); ++y)
    pbm.append(reinterpret_cast<const char*>(pix.GetRow(y)), pix.GetRowBytes());
  return pbm;
}

// Decodes page `index` of the context with jbig2dec in embedded mode, with the globals.
std::string DecodeWithJbig2dec(CJbig2Context& context, int index, const kel_test::TempFolder& dir) {
  int length = 0;
  std::unique_ptr<uint8_t[]> globals(context.PagesComplete(&length));
  const std::string globalsPath = (dir / "globals.jb2").string();
  WriteFile(globalsPath, globals.get(), length);
  // This call overwrites length, so the globals have to be written out before it.
  std::unique_ptr<uint8_t[]> page(context.ProducePage(index, -1, -1, &length));
  EXPECT_TRUE(page);
  // ASSERT macros need a function returning void, hence the EXPECT above and this return; the
  // empty string then fails the caller's comparison too.
  if (!page) return {};
  const std::string pagePath = (dir / "page.jb2").string();
  WriteFile(pagePath, page.get(), length);
  const std::string out = (dir / "page.pbm").string();
  const auto result = kel_test::RunCommand("/usr/bin/jbig2dec -q -e -t pbm -o " + out + " " +
                                           globalsPath + " " + pagePath + " 2>&1");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return ReadFile(out);
}

// Calls ink once per pixel, row by row from the top, so a predicate with state, such as the noise
// one, gives the same bitmap for the same seed.
CPixJbig2 Bitmap(uint32_t width, uint32_t height, const std::function<bool(uint32_t, uint32_t)>& ink) {
  CPixJbig2 pix;
  EXPECT_TRUE(pix.Create(width, height));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pix.SetPixel(x, y, ink(x, y));
  return pix;
}

}  // namespace

TEST(Jbig2Encoder, EveryPageDecodesToItsBitmapBitForBit) {
  kel_test::TempFolder dir("pictor-jbig2");
  std::mt19937 random(53);
  struct Row {
    const char* name;
    CPixJbig2 pix;
  } rows[] = {
      {"one white pixel", Bitmap(1, 1, [](uint32_t, uint32_t) { return false; })},
      {"one black pixel", Bitmap(1, 1, [](uint32_t, uint32_t) { return true; })},
      {"all black, odd width", Bitmap(37, 11, [](uint32_t, uint32_t) { return true; })},
      {"checkerboard", Bitmap(64, 64, [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; })},
      {"ring", Bitmap(201, 133,
                      [](uint32_t x, uint32_t y) {
                        // The cast to int comes before the subtraction, as an unsigned x below 100
                        // would wrap. Ink lies between radii 50 and 60 around (100, 66): at (155,
                        // 66) dx is 55 and d is 3025, so the pixel is black.
                        const int dx = int(x) - 100, dy = int(y) - 66;
                        const int d = dx * dx + dy * dy;
                        return d > 2500 && d < 3600;
                      })},
      {"noise", Bitmap(173, 59, [&random](uint32_t, uint32_t) { return random() % 3 == 0; })},
      // Long runs of one value drive the states to their extremes and the output to 0xFF.
      {"sparse dots", Bitmap(640, 48, [](uint32_t x, uint32_t y) { return x == 611 && y == 47; })},
  };
  CJbig2Context context;
  ASSERT_TRUE(context.Init(0.85f, 0.5f, -1, -1, false, -1));
  // All pages go in before the first is decoded, so the globals cover the whole set. The loop
  // takes references because AddPage gets a pointer into rows, which outlives the context.
  for (const Row& row : rows) ASSERT_TRUE(context.AddPage(&row.pix)) << row.name;
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(DecodeWithJbig2dec(context, static_cast<int>(i), dir), AsPbm(rows[i].pix));
  }
}

TEST(Jbig2Encoder, RefusesWhatItCannotEncode) {
  CJbig2Context context;
  CPixJbig2 pix;
  ASSERT_TRUE(pix.Create(8, 8));
  EXPECT_FALSE(context.AddPage(&pix)) << "before Init";
  int length = -1;
  EXPECT_EQ(context.PagesComplete(&length), nullptr);
  // A refused Init must leave the context usable: the next call, differing only in the header
  // flag, has to succeed.
  EXPECT_FALSE(context.Init(0.85f, 0.5f, -1, -1, true, -1)) << "full file headers";
  ASSERT_TRUE(context.Init(0.85f, 0.5f, -1, -1, false, -1));
  CPixJbig2 empty;
  EXPECT_FALSE(context.AddPage(&empty));
  EXPECT_FALSE(context.AddPage(nullptr));
  // Both pages above were refused, so index 0 names no page.
  EXPECT_EQ(context.ProducePage(0, -1, -1, &length), nullptr);
  EXPECT_FALSE(pix.Create(0, 5));
  // 2^15 by 2^15 is 2^30 pixels, 128 MiB at one bit each, and must be refused although the product
  // still fits 32 bits.
  EXPECT_FALSE(pix.Create(1u << 15, 1u << 15));
  // The bitmap held 8 x 8 pixels before, so a failed Create must also drop the old content.
  EXPECT_TRUE(pix.IsEmpty());
  context.Destroy();
  EXPECT_FALSE(context.IsInit());
}

// 8-bit images (a grey ramp, a coloured table, a table of greys) through every path of the
// PNG writer and through a lossless writer that needs their colours, and one-byte rows
// written as a PNG from the caller's memory, judged by ImageMagick's decoder; and what an
// 8-bit image holds while it waits to be written.
#include <cximage/ximage.h>

#include <kel_test/HeapInUse.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 5;
constexpr uint32_t kHeight = 3;

// Index of pixel (x, y), top row first: every index 0-4 on each row, shifted by row.
std::vector<uint8_t> Indices() {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) out.push_back(uint8_t((x + y) % kWidth));
  return out;
}

const std::vector<CxRgbQuad> kColours = {
    {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}, {10, 20, 30, 0}};
const std::vector<CxRgbQuad> kGreys = {
    {0, 0, 0, 0}, {40, 40, 40, 0}, {128, 128, 128, 0}, {200, 200, 200, 0}, {255, 255, 255, 0}};

// The red, green and blue samples the image stands for, top row first.
std::vector<uint8_t> Expected(const std::vector<CxRgbQuad>& table) {
  std::vector<uint8_t> out;
  for (uint8_t index : Indices()) {
    if (table.empty()) {
      out.insert(out.end(), 3, index);
      continue;
    }
    out.push_back(table[index].red);
    out.push_back(table[index].green);
    out.push_back(table[index].blue);
  }
  return out;
}

// ImageMagick's reading of the file as 8-bit red, green and blue samples.
std::vector<uint8_t> Decoded(const std::string& path) {
  const kel_test::CommandResult result =
      kel_test::RunCommand("convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
  EXPECT_EQ(result.exitCode, 0) << "ImageMagick could not read " << path;
  return std::vector<uint8_t>(result.output.begin(), result.output.end());
}

TEST(CxImage8Bit, EveryWriterPathGivesTheColoursTheIndicesStandFor) {
  struct Case {
    const char* name;
    std::vector<CxRgbQuad> table;  // empty: the grey ramp
    uint32_t format;
    const char* ending;
    bool forSpeed;
  };
  const Case cases[] = {
      {"grey ramp, PNG for speed", {}, CXIMAGE_FORMAT_PNG, ".png", true},
      {"grey ramp, PNG", {}, CXIMAGE_FORMAT_PNG, ".png", false},
      {"grey ramp, BMP", {}, CXIMAGE_FORMAT_BMP, ".bmp", false},
      {"colours, PNG for speed", kColours, CXIMAGE_FORMAT_PNG, ".png", true},
      {"colours, PNG", kColours, CXIMAGE_FORMAT_PNG, ".png", false},
      {"colours, BMP", kColours, CXIMAGE_FORMAT_BMP, ".bmp", false},
      {"greys, PNG for speed", kGreys, CXIMAGE_FORMAT_PNG, ".png", true},
      {"greys, PNG", kGreys, CXIMAGE_FORMAT_PNG, ".png", false},
      {"greys, BMP", kGreys, CXIMAGE_FORMAT_BMP, ".bmp", false},
  };
  kel_test::TempFolder folder("cximage-8bit");
  const std::vector<uint8_t> indices = Indices();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CxImage image;
    ASSERT_TRUE(image.CreateFromArray(indices.data(), kWidth, kHeight, 8, kWidth, true, true));
    if (!c.table.empty()) image.SetPalette(c.table.data(), uint32_t(c.table.size()));
    image.SetPngForSpeed(c.forSpeed);
    const std::string path = (folder.Path() / (std::to_string(n++) + c.ending)).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const bool encoded = image.Encode(file, c.format);
    ASSERT_EQ(std::fclose(file), 0);
    ASSERT_TRUE(encoded) << image.GetLastError();
    EXPECT_EQ(Decoded(path), Expected(c.table));
  }
}

// Rows the caller holds (grey levels, indices with a table, red-green-blue samples) written
// as a PNG straight from its memory; rows it cannot write refused.
TEST(CxEncodePngRows, WritesTheCallersRowsAsTheyStandAndRefusesOthers) {
  kel_test::TempFolder folder("cximage-rows");
  const std::vector<uint8_t> rows = Indices();
  int n = 0;
  for (const std::vector<CxRgbQuad>& table : {std::vector<CxRgbQuad>{}, kColours}) {
    SCOPED_TRACE(table.empty() ? "grey levels" : "indices");
    const std::string path = (folder.Path() / (std::to_string(n++) + ".png")).string();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::string error;
    const bool written = CxEncodePngRows(file, rows.data(), kWidth, kHeight, 1, table, &error);
    ASSERT_EQ(std::fclose(file), 0);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(Decoded(path), Expected(table));
  }
  {  // red, green and blue rows
    const std::vector<uint8_t> colours = Expected(kColours);
    const std::string path = (folder.Path() / "rgb.png").string();
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::string error;
    const bool written = CxEncodePngRows(file, colours.data(), kWidth, kHeight, 3, {}, &error);
    ASSERT_EQ(std::fclose(file), 0);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(Decoded(path), colours);
  }
  FILE* sink = std::fopen("/dev/null", "wb");
  ASSERT_NE(sink, nullptr);
  std::string error;
  EXPECT_FALSE(CxEncodePngRows(sink, nullptr, kWidth, kHeight, 1, {}, &error));
  EXPECT_FALSE(CxEncodePngRows(sink, rows.data(), 0, kHeight, 1, {}, &error));
  EXPECT_FALSE(CxEncodePngRows(sink, rows.data(), CxImage::kMaxSide + 1, 1, 1, {}, &error));
  EXPECT_FALSE(CxEncodePngRows(sink, rows.data(), kWidth, kHeight, 2, {}, &error));
  EXPECT_FALSE(CxEncodePngRows(sink, rows.data(), kWidth, 1, 3, kColours, &error));
  EXPECT_FALSE(error.empty());
  std::fclose(sink);
}

// An 8-bit image holds its indices, not three colour bytes a pixel beside them, until a
// writer needs the colours.
TEST(CxImage8Bit, HoldsOnlyItsIndicesBeforeItIsWritten) {
  constexpr uint32_t side = 1000;
  const std::vector<uint8_t> indices(size_t(side) * side, 7);
  const size_t before = kel_test::HeapInUse();
  CxImage image;
  ASSERT_TRUE(image.CreateFromArray(indices.data(), side, side, 8, side, true, true));
  image.SetPalette(kColours.data(), uint32_t(kColours.size()));
  const size_t held = kel_test::HeapInUse() - before;
  EXPECT_GE(held, indices.size());
  EXPECT_LT(held, 2 * indices.size());
}

}  // namespace

// The BMP, GIF and TIFF decoders, judged by ImageMagick: each fixture is written by
// `convert`, decoded by CImage, saved as PNG, and both pictures are flattened on magenta
// and compared with `compare -metric AE` (0 differing pixels, or a small tolerance where
// alpha is rounded). Damaged and oversized files must fail without a picture.
#include "pictor/BgraFrame.h"
#include "pictor/Image.h"

#include <gtest/gtest.h>

#include <kel_test/HeapInUse.h>
#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kel_test::RunCommand;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SaveAsPng(const Aggplus::CImage& image, const std::filesystem::path& path) {
  CBgraFrame frame;
  frame.put_Width(int32_t(image.GetWidth()));
  frame.put_Height(int32_t(image.GetHeight()));
  frame.put_Stride(image.GetStride());
  const size_t bytes = size_t(image.GetStride()) * image.GetHeight();
  auto* copy = new uint8_t[bytes];
  std::memcpy(copy, image.GetData(), bytes);
  frame.put_Data(copy);
  return frame.SaveFile(path.wstring(), 4);
}

// Pixels that differ between our picture and what ImageMagick reads from `fixture` (a file
// name, perhaps with a frame suffix) once both lie on magenta ("" when a tool failed).
std::string DifferingPixels(const std::filesystem::path& ours, const std::string& fixture,
                            const std::filesystem::path& flatFolder, const std::string& fuzz) {
  const std::string flatA = (flatFolder / "ours.flat.png").string();
  const std::string flatB = (flatFolder / "theirs.flat.png").string();
  for (const auto& [from, to] : {std::pair{ours.string(), flatA}, std::pair{fixture, flatB}}) {
    if (RunCommand("convert '" + from + "' -background '#ff00ff' -flatten '" + to + "' 2>&1").exitCode != 0)
      return "";
  }
  return RunCommand("compare -metric AE " + fuzz + " '" + flatA + "' '" + flatB + "' null: 2>&1").output;
}

struct Fixture {
  const char* name;
  const char* convert;  // ImageMagick arguments that write the fixture to its name
  const char* fuzz;     // compare's tolerance ("" for none)
};

const Fixture kFixtures[] = {
    {"rose24.bmp", "rose: -type truecolor BMP3:", ""},
    {"rose8.bmp", "rose: -colors 200 -type palette BMP3:", ""},
    {"rose4.bmp", "rose: -colors 16 -type palette BMP3:", ""},
    {"rose1.bmp", "rose: -monochrome BMP3:", ""},
    {"rose-rle8.bmp", "rose: -colors 200 -type palette -compress RLE BMP3:", ""},
    {"rose565.bmp", "rose: -define bmp:subtype=RGB565 BMP:", ""},
    {"rose-alpha.bmp", "rose: -alpha set -channel A -fx 'i/w' +channel BMP:", ""},
    {"rose-core.bmp", "rose: -colors 20 -type palette BMP2:", ""},
    {"rose.gif", "rose: ", ""},
    {"gradient.gif", "-size 9x4 gradient:blue-yellow ", ""},
    {"rose-interlaced.gif", "rose: -interlace GIF ", ""},
    {"hole.gif", "-size 20x10 xc:red -fill blue -draw 'rectangle 5,2 12,7' -transparent blue ", ""},
    {"placed.gif", "-size 30x20 xc:red -repage 50x40+10+5 ", ""},
    {"rose.tif", "rose: -compress None ", ""},
    {"rose-lzw.tif", "rose: -compress LZW ", ""},
    {"rose-zip-tiled.tif", "rose: -compress Zip -define tiff:tile-geometry=32x32 ", ""},
    {"rose-palette.tif", "rose: -colors 50 -type palette ", "-fuzz 1%"},
    {"rose-grey16.tif", "rose: -colorspace gray -depth 16 ", "-fuzz 1%"},
    {"rose-alpha.tif", "rose: -alpha set -channel A -fx 'i/w' +channel ", "-fuzz 1%"},
    {"two-pages.tif", "rose: -size 10x10 xc:blue ", ""},
};

TEST(ImageDecoders, PicturesImageMagickWroteDecodeAsImageMagickReadsThem) {
  kel_test::TempFolder folder("pictor-decoders");
  for (const Fixture& row : kFixtures) {
    SCOPED_TRACE(row.name);
    const auto fixture = folder / row.name;
    const auto made = RunCommand(std::string("convert ") + row.convert + fixture.string() + " 2>&1");
    ASSERT_EQ(made.exitCode, 0) << made.output;
    Aggplus::CImage image(fixture.wstring());
    ASSERT_EQ(image.GetLastStatus(), Aggplus::Ok);
    const auto ours = folder / (std::string(row.name) + ".ours.png");
    ASSERT_TRUE(SaveAsPng(image, ours));
    // The judge reads only the first page of a TIFF, as the decoder does.
    const std::string first = fixture.string() + (fixture.extension() == ".tif" ? "[0]" : "");
    EXPECT_EQ(DifferingPixels(ours, first, folder.Path(), row.fuzz), "0");
  }
}

// A 24-bit BMP stored top row first (negative height) reads the same as the usual order.
TEST(ImageDecoders, TopDownBmpMatchesBottomUp) {
  kel_test::TempFolder folder("pictor-decoders-topdown");
  const auto bottomUp = folder / "up.bmp";
  ASSERT_EQ(RunCommand("convert rose: -type truecolor BMP3:" + bottomUp.string()).exitCode, 0);
  std::string bytes = ReadFile(bottomUp);
  ASSERT_GT(bytes.size(), 54u);
  int32_t height = 0, width = 0;
  uint32_t offset = 0;
  std::memcpy(&offset, &bytes[10], 4);
  std::memcpy(&width, &bytes[18], 4);
  std::memcpy(&height, &bytes[22], 4);
  const size_t stride = (size_t(width) * 24 + 31) / 32 * 4;
  std::string flipped = bytes.substr(0, offset);
  for (int32_t row = height - 1; row >= 0; --row) flipped += bytes.substr(offset + row * stride, stride);
  const int32_t negative = -height;
  std::memcpy(&flipped[22], &negative, 4);
  Aggplus::CImage up(bottomUp.wstring()), down;
  ASSERT_TRUE(down.Decode(reinterpret_cast<const uint8_t*>(flipped.data()), flipped.size()));
  ASSERT_EQ(up.GetLastStatus(), Aggplus::Ok);
  ASSERT_EQ(down.GetHeight(), up.GetHeight());
  EXPECT_EQ(std::memcmp(up.GetData(), down.GetData(), size_t(up.GetStride()) * up.GetHeight()), 0);
}

std::string Le32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string Le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }

// A BMP with a 40-byte header: the given size, bits, compression, colours used and tail.
std::string Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                uint32_t colours, const std::string& palette, const std::string& pixels) {
  const uint32_t offset = 54 + uint32_t(palette.size());
  return "BM" + Le32(offset + uint32_t(pixels.size())) + Le32(0) + Le32(offset) + Le32(40) +
         Le32(uint32_t(width)) + Le32(uint32_t(height)) + Le16(1) + Le16(bits) + Le32(compression) +
         Le32(0) + Le32(2835) + Le32(2835) + Le32(colours) + Le32(0) + palette + pixels;
}

// A GIF: screen size, an optional global table of `colours` entries, one frame.
std::string Gif(uint16_t screenW, uint16_t screenH, int tableBits, uint16_t w, uint16_t h,
                const std::string& lzw) {
  std::string out = "GIF89a" + Le16(screenW) + Le16(screenH);
  out += char(tableBits ? 0x80 | (tableBits - 1) : 0);
  out += std::string("\0\0", 2);
  for (int i = 0; tableBits && i < (1 << tableBits); ++i) out += std::string{char(i * 40), char(0), char(255 - i * 40)};
  out += "," + Le16(0) + Le16(0) + Le16(w) + Le16(h) + '\0';
  return out + lzw + ";";
}

// LZW data of a 2-bit-code frame: clear, the indices, end (hand-packed, minimum code size 2).
const std::string kTwoPixels = std::string("\x02\x02\xCC\x0A\x00", 5);  // pixels 1, 3

TEST(ImageDecoders, DamagedPalettesAndOutOfRangeIndicesNeverReadPastTheTable) {
  // An 8-bit BMP with a two-entry palette whose pixels name index 200: black.
  const std::string palette = std::string("\x10\x20\x30\0\x40\x50\x60\0", 8);
  const std::string row = std::string("\x01\xC8\0\0", 4);
  const std::string bmp = Bmp(2, 1, 8, 0, 2, palette, row);
  Aggplus::CImage image;
  ASSERT_TRUE(image.Decode(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()));
  const uint8_t expected[] = {0x40, 0x50, 0x60, 255, 0, 0, 0, 255};
  EXPECT_EQ(std::memcmp(image.GetData(), expected, 8), 0);

  // A GIF whose two-colour table is shorter than the codes it carries: index 3 shows black.
  const std::string gif = Gif(2, 1, 1, 2, 1, kTwoPixels + std::string("\0", 1));
  ASSERT_TRUE(image.Decode(reinterpret_cast<const uint8_t*>(gif.data()), gif.size()));
  const uint8_t expectedGif[] = {215, 0, 40, 255, 0, 0, 0, 255};
  EXPECT_EQ(std::memcmp(image.GetData(), expectedGif, 8), 0);

  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"BMP palette past the file's end", Bmp(2, 1, 8, 0, 256, palette, "")},
      {"BMP with a billion colours and no table", Bmp(2, 1, 8, 0, 1000000000u, "", row)},
      {"GIF without any colour table", Gif(2, 1, 0, 2, 1, kTwoPixels + std::string("\0", 1))},
  };
  for (const auto& bad : refused) {
    SCOPED_TRACE(bad.name);
    EXPECT_FALSE(image.Decode(reinterpret_cast<const uint8_t*>(bad.bytes.data()), bad.bytes.size()));
    EXPECT_EQ(image.GetData(), nullptr);
  }
}

TEST(ImageDecoders, CutGarbledAndHugePicturesFailWithoutAPictureOrALargeAllocation) {
  kel_test::TempFolder folder("pictor-decoders-bad");
  // Cut files fail; damage a format cannot notice (raw samples, the end of a TIFF's tag
  // values) may still decode, but only to a picture of the declared size.
  struct Row {
    std::string name;
    std::string bytes;
    bool mustFail;
  };
  std::vector<Row> rows;
  const std::pair<const char*, const char*> made[] = {
      {"rose.bmp", "BMP3:"},
      {"rose-rle.bmp", "-colors 100 -type palette -compress RLE BMP3:"},
      {"rose.gif", ""},
      {"rose.tif", ""},
      {"rose-lzw.tif", "-compress LZW "},
  };
  for (const auto& [name, options] : made) {
    const auto path = folder / name;
    ASSERT_EQ(RunCommand(std::string("convert rose: ") + options + path.string()).exitCode, 0);
    const std::string bytes = ReadFile(path);
    for (size_t cut : {size_t(20), size_t(60), bytes.size() / 2, bytes.size() - 4})
      rows.push_back({std::string(name) + " cut at " + std::to_string(cut), bytes.substr(0, cut),
                      cut != bytes.size() - 4});
    // Garbage in the picture data: everything after the first 200 bytes scrambled.
    std::string garbled = bytes;
    for (size_t i = 200; i < garbled.size(); ++i) garbled[i] = char(garbled[i] * 31 + i);
    rows.push_back({std::string(name) + " garbled", garbled, false});
  }
  rows.push_back({"BMP of 2^31 x 2^31", Bmp(0x7FFFFFFF, 0x7FFFFFFF, 24, 0, 0, "", "abcd"), true});
  rows.push_back({"BMP of the smallest height", Bmp(1, INT32_MIN, 24, 0, 0, "", "abcd"), true});
  rows.push_back({"RLE8 BMP of 2^14 squared in 8 bytes", Bmp(1 << 15, 1 << 15, 8, 1, 1, "abcd", "\x00\x01"), true});
  rows.push_back({"GIF screen of 65535 squared", Gif(65535, 65535, 1, 2, 1, kTwoPixels), true});
  rows.push_back({"GIF frame of 65535 squared", Gif(2, 1, 1, 65535, 65535, kTwoPixels), true});
  // A TIFF whose one strip claims a million by a million pixels.
  const std::string tiff = "II*" + std::string(1, '\0') + Le32(8) + Le16(4) +
                           Le16(256) + Le16(4) + Le32(1) + Le32(1000000) +
                           Le16(257) + Le16(4) + Le32(1) + Le32(1000000) +
                           Le16(273) + Le16(4) + Le32(1) + Le32(8) +
                           Le16(279) + Le16(4) + Le32(1) + Le32(0x7FFFFFFF) + Le32(0);
  rows.push_back({"TIFF of a million squared", tiff, true});

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = kel_test::HeapInUse();
    Aggplus::CImage image;
    const bool decoded = image.Decode(reinterpret_cast<const uint8_t*>(row.bytes.data()), row.bytes.size());
    if (row.mustFail || !decoded) {
      EXPECT_FALSE(decoded);
      EXPECT_NE(image.GetLastStatus(), Aggplus::Ok);
      EXPECT_EQ(image.GetData(), nullptr);
    } else {
      EXPECT_EQ(image.GetWidth(), 70u);  // the size of ImageMagick's rose
      EXPECT_EQ(image.GetHeight(), 46u);
    }
    EXPECT_LT(kel_test::HeapInUse(), before + (size_t(64) << 20));
  }
}

}  // namespace

/*
 * Feeds short byte strings from memory through ImageSampleReader and checks the samples that come
 * back. One helper reads a single row for the depth table and the huge-row case, while the pixel
 * walk drives its own reader across rows until the data ends.
 */
#include "core/ImageSampleReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MemStream.h"

namespace {

using Samples = std::vector<unsigned char>;

// A null row becomes an empty vector, which is how the cases spell a failed read.
Samples firstLine(const std::string& bytes, int width, int components, int bits) {
  PdfObject dict;
  MemStream s(bytes.data(), 0, static_cast<unsigned>(bytes.size()), dict.initNull());
  ImageSampleReader reader(&s, width, components, bits);
  reader.reset();
  const unsigned char* line = reader.nextLine();
  if (!line) return {};
  return Samples(line, line + reader.getValuesPerLine());
}

TEST(ImageSampleReader, UnpacksEverySampleDepth) {
  const struct {
    const char* what;
    std::string bytes;
    int width, components, bits;
    // At 4 bits, f1 20 gives 15, 1, 2 and the last nibble is left over; at 16 bits only the high
    // byte stays, so 12 34 gives 0x12.
    Samples samples;
  } cases[] = {
      {"1 bit", "\xa0", 3, 1, 1, {1, 0, 1}},
      {"2 bits", "\x1b", 4, 1, 2, {0, 1, 2, 3}},
      {"4 bits", "\xf1\x20", 3, 1, 4, {15, 1, 2}},
      {"8 bits", "abc", 1, 3, 8, {'a', 'b', 'c'}},
      {"16 bits", "\x12\x34\xab\xcd", 2, 1, 16, {0x12, 0xab}},
      {"short row", "\x12", 2, 1, 16, {}},
      {"no components", "abc", 3, 0, 8, {}},
      {"bogus width", "abc", 0x7fffffff, 3, 8, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(firstLine(c.bytes, c.width, c.components, c.bits), c.samples);
  }
}

TEST(ImageSampleReader, NextPixelWalksRowsUntilTheDataEnd) {
  const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d";
  PdfObject dict;
  MemStream s(bytes.data(), 0, static_cast<unsigned>(bytes.size()), dict.initNull());
  ImageSampleReader reader(&s, 2, 3, 8);
  reader.reset();
  unsigned char pixel[3];
  std::vector<int> seen;
  while (reader.nextPixel(pixel)) seen.push_back(pixel[0]);
  // A row takes 2 x 3 = 6 bytes, so 13 bytes hold two rows; the odd last byte yields no pixel.
  EXPECT_EQ(seen, (std::vector<int>{1, 4, 7, 10}));
  reader.close();
}

TEST(ImageSampleReader, ClaimedHugeRowsCostOnlyTheBytesPresent) {
  // 2^28 bytes a row claimed, 3 bytes present: the read fails without a huge buffer.
  EXPECT_EQ(firstLine("abc", 1 << 28, 1, 8), Samples{});
}

}  // namespace

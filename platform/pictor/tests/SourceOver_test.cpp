#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../src/SourceOver_p.h"

namespace {

// The four-pixel form of source-over stands in for the plain one only if every row gives the
// same words: rows of every length around the vector width, at odd offsets, with transparent,
// opaque and partly covered pixels side by side, and with source words that are not valid
// premultiplied colours (a colour byte above alpha, colour under zero alpha).
TEST(SourceOver, FourPixelAndPlainSourceOverGiveTheSameWords) {
  std::mt19937 random(84);
  auto byte = [&] { return uint32_t(random() & 0xFF); };
  for (int round = 0; round < 4000; ++round) {
    const int count = round % 41, offset = round % 3;
    std::vector<uint32_t> src(size_t(count + offset)), plain(src.size()), wide;
    for (size_t i = 0; i < src.size(); ++i) {
      const uint32_t kind = random() % 4;
      const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : byte();
      const bool valid = random() % 4 != 0;
      auto channel = [&] { return valid ? (a == 0 ? 0 : byte() % (a + 1)) : byte(); };
      src[i] = a << 24 | channel() << 16 | channel() << 8 | channel();
      plain[i] = uint32_t(random());
    }
    if (round % 5 == 0)  // a run of one kind only: the vector form's shortcuts
      for (uint32_t& s : src) s = round % 10 == 0 ? 0 : (s | 0xFF000000u);
    wide = plain;
    NSPictor::OverRowPlain(src.data() + offset, plain.data() + offset, count);
    NSPictor::OverRow(src.data() + offset, wide.data() + offset, count);
    ASSERT_EQ(plain, wide) << "round " << round << ", " << count << " pixels";
  }
}

// Known values: half-covered red over opaque white, and the two shortcuts.
TEST(SourceOver, SourceOverKnownValues) {
  const uint32_t src[5] = {0x80800000u, 0x00000000u, 0xFF123456u, 0x80800000u, 0x80008000u};
  uint32_t dst[5] = {0xFFFFFFFFu, 0xFFABCDEFu, 0xFF000000u, 0x00000000u, 0xFFFFFFFFu};
  NSPictor::OverRow(src, dst, 5);
  EXPECT_EQ(dst[0], 0xFFFF7F7Fu);  // 128 + 255 x 127 / 255 = 255 alpha and red; 127 elsewhere
  EXPECT_EQ(dst[1], 0xFFABCDEFu);
  EXPECT_EQ(dst[2], 0xFF123456u);
  EXPECT_EQ(dst[3], 0x80800000u);
  EXPECT_EQ(dst[4], 0xFF7FFF7Fu);
}

}  // namespace

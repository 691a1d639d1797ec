#include "../src/Crc32_p.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

uint32_t Zlib(uint32_t crc, const uint8_t* data, size_t size) {
  return static_cast<uint32_t>(crc32_z(crc, data, size));
}

// Every length around the folding's thresholds (64 bytes, 16-byte steps, the tail), from every
// start within a 16-byte line, fresh and continued from an earlier CRC.
TEST(Crc32, AgreesWithZlibAtEveryLengthAndAlignment) {
  const std::vector<uint8_t> bytes = RandomBytes(300 + 16, 1);
  const uint32_t seeds[] = {0, 0xFFFFFFFFu, Zlib(0, bytes.data(), 7)};
  for (uint32_t seed : seeds)
    for (size_t offset = 0; offset < 16; ++offset)
      for (size_t size = 0; size <= 300; ++size)
        ASSERT_EQ(NSZip::Crc32(seed, bytes.data() + offset, size),
                  Zlib(seed, bytes.data() + offset, size))
            << "seed " << seed << " offset " << offset << " size " << size;
}

// A long run through the four-lane loop, all-zero and all-one runs (where a wrong constant
// often cancels out), and a CRC built piece by piece, as a reader checks an entry in chunks.
TEST(Crc32, AgreesWithZlibOverLongRunsAndChainedPieces) {
  std::vector<std::vector<uint8_t>> runs = {RandomBytes((1 << 20) + 13, 2),
                                            std::vector<uint8_t>(100003, 0),
                                            std::vector<uint8_t>(4099, 0xFF)};
  for (const auto& run : runs) {
    const uint32_t whole = Zlib(0, run.data(), run.size());
    EXPECT_EQ(NSZip::Crc32(0, run.data(), run.size()), whole);
    uint32_t chained = 0;
    size_t done = 0;
    for (size_t piece = 1; done < run.size(); piece = piece * 3 + 5) {
      const size_t part = std::min(piece, run.size() - done);
      chained = NSZip::Crc32(chained, run.data() + done, part);
      done += part;
    }
    EXPECT_EQ(chained, whole) << run.size();
  }
  EXPECT_EQ(NSZip::Crc32(0x12345678, nullptr, 0), 0x12345678u);  // nothing added
}

}  // namespace

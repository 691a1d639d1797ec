// Small picture files for tests whose headers claim a size the bytes behind them do not
// have: each is a header of its format (valid as far as a reader checks before it makes
// room for the pixels) with a few bytes of data. Sides beyond what a format can write
// are cut to its largest.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "pictor/BgraFrame.h"

namespace kel_test {

struct ClaimedSize {
  const char* name;
  uint64_t width, height;
};

// The claims every reader of a size meets: far beyond any bound, beyond 32 bits signed,
// and nothing.
inline const ClaimedSize kClaimedSizes[] = {{"65500 x 65500", 65500, 65500},
                                            {"2^31 x 1", uint64_t(1) << 31, 1},
                                            {"0 x 0", 0, 0}};

inline std::string ClaimBe(uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += char(value >> (8 * i) & 0xFF);
  return out;
}

inline std::string ClaimLe(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += char(value >> (8 * i) & 0xFF);
  return out;
}

inline uint64_t Cut(uint64_t side, int bits) {
  return std::min<uint64_t>(side, (uint64_t(1) << bits) - 1);
}

// A real 8 x 8 JPEG whose SOF0 then claims the size.
inline std::string JpegClaiming(const ClaimedSize& c) {
  CBgraFrame frame;
  frame.put_Data(new uint8_t[8 * 8 * 4]());
  frame.put_Width(8);
  frame.put_Height(8);
  frame.put_Stride(32);
  uint8_t* encoded = nullptr;
  int size = 0;
  if (!frame.Encode(encoded, size, 3)) return "";
  std::string jpeg(reinterpret_cast<const char*>(encoded), size_t(size));
  delete[] encoded;
  const size_t sof = jpeg.find("\xFF\xC0");
  if (sof == std::string::npos || sof + 9 > jpeg.size()) return jpeg;
  jpeg.replace(sof + 5, 4, ClaimBe(Cut(c.height, 16), 2) + ClaimBe(Cut(c.width, 16), 2));
  return jpeg;
}

// PNG's CRC-32, bit by bit: the chunks here are a few bytes long.
inline uint32_t PngCrc(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= uint8_t(byte);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uint32_t crc = PngCrc(body);
  return ClaimBe(data.size(), 4) + body + ClaimBe(crc, 4);
}

// Eight-bit RGBA with one compressed row of one pixel behind it.
inline std::string PngClaiming(const ClaimedSize& c) {
  const std::string ihdr = ClaimBe(Cut(c.width, 31), 4) + ClaimBe(Cut(c.height, 31), 4) +
                           std::string("\x08\x06\x00\x00\x00", 5);
  const std::string idat("\x78\x9C\x63\x60\x00\x02\x00\x00\x05\x00\x01", 11);
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr) + PngChunk("IDAT", idat) +
         PngChunk("IEND", "");
}

// 24-bit samples, rows from the bottom, with one padded row of one pixel.
inline std::string BmpClaiming(const ClaimedSize& c) {
  return "BM" + ClaimLe(58, 4) + ClaimLe(0, 4) + ClaimLe(54, 4) + ClaimLe(40, 4) +
         ClaimLe(Cut(c.width, 32), 4) + ClaimLe(Cut(c.height, 32), 4) + ClaimLe(1, 2) +
         ClaimLe(24, 2) + std::string(24, '\0') + std::string(4, '\x7F');
}

// One frame of the claimed size with a few codes of data.
inline std::string GifClaiming(const ClaimedSize& c) {
  const std::string w = ClaimLe(Cut(c.width, 16), 2), h = ClaimLe(Cut(c.height, 16), 2);
  return "GIF89a" + w + h + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6) +
         "," + ClaimLe(0, 4) + w + h + std::string("\x00\x02\x02\x44\x01\x00;", 7);
}

// An 8-bit grey page in one strip of 3 bytes.
inline std::string TiffClaiming(const ClaimedSize& c) {
  auto entry = [](int tag, int type, uint64_t value) {
    return ClaimLe(uint64_t(tag), 2) + ClaimLe(uint64_t(type), 2) + ClaimLe(1, 4) +
           ClaimLe(value, 4);
  };
  const uint64_t data = 8 + 2 + 9 * 12 + 4;
  return std::string("II*\0", 4) + ClaimLe(8, 4) + ClaimLe(9, 2) + entry(256, 4, Cut(c.width, 32)) +
         entry(257, 4, Cut(c.height, 32)) + entry(258, 3, 8) + entry(259, 3, 1) +
         entry(262, 3, 1) + entry(273, 4, data) + entry(277, 3, 1) +
         entry(278, 4, Cut(c.height, 32)) + entry(279, 4, 3) + ClaimLe(0, 4) + "abc";
}

// A JPEG 2000 code stream of one grey component: its size segment and its end.
inline std::string JpxClaiming(const ClaimedSize& c) {
  const uint64_t w = Cut(c.width, 32), h = Cut(c.height, 32);
  return std::string("\xFF\x4F\xFF\x51", 4) + ClaimBe(41, 2) + ClaimBe(0, 2) + ClaimBe(w, 4) +
         ClaimBe(h, 4) + ClaimBe(0, 8) + ClaimBe(w, 4) + ClaimBe(h, 4) + ClaimBe(0, 8) +
         ClaimBe(1, 2) + std::string("\x07\x01\x01\xFF\xD9", 5);
}

// An embedded JBIG2 stream: its page information segment alone.
inline std::string Jbig2Claiming(const ClaimedSize& c) {
  return ClaimBe(0, 4) + std::string("\x30\x00\x01", 3) + ClaimBe(19, 4) +
         ClaimBe(Cut(c.width, 32), 4) + ClaimBe(Cut(c.height, 32), 4) + ClaimBe(0, 8) +
         std::string(3, '\0');
}

}  // namespace kel_test

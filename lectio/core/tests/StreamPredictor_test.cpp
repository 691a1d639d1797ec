/*
 * Checks the row predictors mainly by round trip: random rows go through small PNG and TIFF
 * encoders, are decoded by a PredictedStream and must come back unchanged. Hand-made bytes cover
 * what the encoders don't produce, such as unknown row tags and rows cut short. Encoders and tests
 * work out row sizes with the same rounding up to whole bytes, so a change to one has to be made
 * in the other.
 */
#include "core/StreamPredictor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/MemStream.h"
#include "core/tests/PredictedStream_p.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Decodes encoded through a PredictedStream; byte-wise reads when bytewise is set.
Bytes predicted(const Bytes& encoded, int predictor, int width, int components, int bits,
                bool bytewise = false) {
  PdfObject dict;
  PredictedStream s(new MemStream(reinterpret_cast<const char*>(encoded.data()), 0,
                                  static_cast<unsigned>(encoded.size()), dict.initNull()),
                    predictor, width, components, bits);
  EXPECT_TRUE(s.predictorOk());
  s.reset();
  Bytes out;
  if (bytewise) {
    // c is an int so that EOF stays distinct from the byte 0xff.
    for (int c; (c = s.getChar()) != EOF;) out.push_back(static_cast<unsigned char>(c));
  } else {
    // The small buffer makes a long row span several reads: a 21-byte row takes at least three.
    char buffer[7];
    for (int n; (n = s.readBlock(buffer, sizeof(buffer))) > 0;)
      out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

// The standard fixes the mt19937 sequence for a seed, so a failing case repeats with the same
// bytes.
Bytes randomRows(int rows, int rowBytes, unsigned seed) {
  std::mt19937 random(seed);
  Bytes b(static_cast<size_t>(rows * rowBytes));
  for (auto& x : b) x = static_cast<unsigned char>(random());
  return b;
}

// Picks whichever of left a, up b and upper-left c lies nearest to a + b - c, ties going to a,
// then b. With 13, 4 and 10, p is 7 and the distances are 6, 3 and 3, so b wins.
int paethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// PNG encoder: one tag byte per row, then the filtered bytes.
Bytes pngEncode(const Bytes& raw, int rowBytes, int bpp, const std::vector<int>& tags) {
  Bytes out;
  // The row above the first counts as zeros, so Up leaves the first row as it is.
  Bytes prev(static_cast<size_t>(rowBytes), 0);
  for (size_t r = 0; r * rowBytes < raw.size(); ++r) {
    const unsigned char* row = &raw[r * rowBytes];
    const int tag = tags[r % tags.size()];
    out.push_back(static_cast<unsigned char>(tag));
    for (int i = 0; i < rowBytes; ++i) {
      // left is the same byte of the previous pixel, bpp bytes back, not simply the byte before;
      // the first pixel of a row has 0 there.
      const int left = i >= bpp ? row[i - bpp] : 0;
      const int up = prev[i];
      const int upperLeft = i >= bpp ? prev[i - bpp] : 0;
      int predicted = 0;
      switch (tag) {
        case 1:
          predicted = left;
          break;
        case 2:
          predicted = up;
          break;
        case 3:
          // The sum is formed in int, so 255 and 255 average to 255 instead of wrapping before the
          // division.
          predicted = (left + up) / 2;
          break;
        case 4:
          predicted = paethPredictor(left, up, upperLeft);
          break;
      }
      // The cast wraps modulo 256: 5 - 10 is stored as 251, and adding 10 on decoding gives 5
      // again.
      out.push_back(static_cast<unsigned char>(row[i] - predicted));
    }
    // Prediction works from the raw row, which is what a decoder has rebuilt by the time it
    // reaches the next one.
    prev.assign(row, row + rowBytes);
  }
  return out;
}

TEST(StreamPredictor, UndoesEveryPngRowFilter) {
  const struct {
    const char* what;
    std::vector<int> tags;
    int components, bits;
  } cases[] = {
      {"None", {0}, 3, 8},
      {"Sub", {1}, 3, 8},
      {"Up", {2}, 3, 8},
      {"Average", {3}, 3, 8},
      {"Paeth", {4}, 3, 8},
      {"mixed rows", {0, 1, 2, 3, 4}, 3, 8},
      {"16-bit Paeth", {4, 3}, 2, 16},
      {"1-bit Sub", {1, 4}, 1, 1},
      {"4-bit rows", {3, 2}, 1, 4},
  };
  const int width = 7, rows = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rounds up to at least one byte, so packed samples are predicted from the byte before. Rows
    // round up too: seven 4-bit samples take 28 bits, thus 4 bytes.
    const int bpp = (c.components * c.bits + 7) / 8;
    const int rowBytes = (width * c.components * c.bits + 7) / 8;
    const Bytes raw = randomRows(rows, rowBytes, 7);
    const Bytes encoded = pngEncode(raw, rowBytes, bpp, c.tags);
    // The tag in each row chooses the filter, so every predictor value from 10 to 15 must decode
    // the same data alike.
    for (int predictor = 10; predictor <= 15; ++predictor) {
      EXPECT_EQ(predicted(encoded, predictor, width, c.components, c.bits), raw);
    }
    EXPECT_EQ(predicted(encoded, 15, width, c.components, c.bits, true), raw);
  }
}

TEST(StreamPredictor, PaethPrefersLeftThenUpOnTies) {
  // Second row, second byte: left 13, up 4, upper-left 10 ties up with upper-left.
  const Bytes encoded = {4, 10, 250, 4, 3, 46};
  // In the first row 250 + 10 wraps to 4. In the second, 3 is added to the 10 above, and 46 to the
  // 4 above, giving 13 and 50.
  EXPECT_EQ(predicted(encoded, 14, 2, 1, 8), (Bytes{10, 4, 13, 50}));
}

TEST(StreamPredictor, UnknownRowTagsAreTakenAsNone) {
  const Bytes encoded = {7, 1, 2, 3, 5, 9, 8, 7};
  EXPECT_EQ(predicted(encoded, 12, 3, 1, 8), (Bytes{1, 2, 3, 9, 8, 7}));
}

TEST(StreamPredictor, ShortLastRowIsCompletedFromThePreviousRowThenDataEnd) {
  // 4-byte rows: a full Up row, then a row that ends after two bytes.
  const Bytes encoded = {2, 10, 20, 30, 40, 2, 1, 1};
  EXPECT_EQ(predicted(encoded, 12, 4, 1, 8), (Bytes{10, 20, 30, 40, 11, 21, 30, 40}));
  // With no earlier row the missing bytes come out as zeros, while a tag with no data after it
  // makes no row at all.
  EXPECT_EQ(predicted({0, 5, 6}, 10, 4, 1, 8), (Bytes{5, 6, 0, 0}));
  EXPECT_EQ(predicted({0}, 10, 4, 1, 8), Bytes{});
}

// TIFF encoder: each sample minus the previous sample of its component, per row.
Bytes tiffEncode(const Bytes& raw, int width, int components, int bits) {
  const int rowBytes = (width * components * bits + 7) / 8;
  Bytes out(raw.size(), 0);
  const unsigned mask = bits == 16 ? 0xffff : (1u << bits) - 1;
  // Reads sample v of a row: 16-bit samples high byte first, smaller ones packed from the top bit
  // down, so 4-bit sample 1 is the low half of byte 0.
  auto sampleAt = [&](const Bytes& b, size_t rowStart, int v) -> unsigned {
    if (bits == 16) return (b[rowStart + 2 * v] << 8) | b[rowStart + 2 * v + 1];
    unsigned s = 0;
    for (int k = 0; k < bits; ++k) {
      const int bit = v * bits + k;
      s = (s << 1) | ((b[rowStart + bit / 8] >> (7 - bit % 8)) & 1);
    }
    return s;
  };
  auto store = [&](size_t rowStart, int v, unsigned s) {
    if (bits == 16) {
      out[rowStart + 2 * v] = static_cast<unsigned char>(s >> 8);
      out[rowStart + 2 * v + 1] = static_cast<unsigned char>(s);
      return;
    }
    // Bits are only set, not cleared, which relies on out starting as zeros and each sample being
    // stored once.
    for (int k = 0; k < bits; ++k) {
      const int bit = v * bits + k;
      if ((s >> (bits - 1 - k)) & 1)
        out[rowStart + bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
    }
  };
  for (size_t rowStart = 0; rowStart < raw.size(); rowStart += static_cast<size_t>(rowBytes)) {
    for (int v = 0; v < width * components; ++v) {
      const unsigned before = v >= components ? sampleAt(raw, rowStart, v - components) : 0;
      // The mask wraps the difference to the sample's width: for 4 bits, 2 - 5 becomes 13, and 13
      // + 5 gives 2 again.
      store(rowStart, v, (sampleAt(raw, rowStart, v) - before) & mask);
    }
  }
  return out;
}

// Random samples with the pad bits at the end of each row left zero.
Bytes randomSamples(int rows, int width, int components, int bits, unsigned seed) {
  const int rowBytes = (width * components * bits + 7) / 8;
  Bytes raw = randomRows(rows, rowBytes, seed);
  const int usedBits = width * components * bits;
  // tiffEncode leaves pad bits zero, so random ones would be lost on the round trip. Five 1-bit
  // samples keep the mask 0xf8. A row that fills its last byte must be left out, as a shift by 8
  // would clear that byte.
  if (usedBits % 8) {
    for (int r = 0; r < rows; ++r)
      raw[r * rowBytes + rowBytes - 1] &= static_cast<unsigned char>(0xff << (8 - usedBits % 8));
  }
  return raw;
}

TEST(StreamPredictor, UndoesTiffDifferencesAtEverySampleDepth) {
  const int depths[] = {1, 2, 4, 8, 16};
  const int componentCounts[] = {1, 3};
  const int width = 5, rows = 4;
  for (int bits : depths) {
    for (int components : componentCounts) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << components << " components");
      const Bytes raw = randomSamples(rows, width, components, bits, 11);
      const Bytes encoded = tiffEncode(raw, width, components, bits);
      EXPECT_EQ(predicted(encoded, 2, width, components, bits), raw);
    }
  }
}

TEST(StreamPredictor, RefusesParametersThatMakeNoRow) {
  const struct {
    int width, components, bits;
  } cases[] = {{0, 1, 8}, {-3, 1, 8}, {4, 0, 8},          {4, 33, 8},
               {4, 1, 0}, {4, 1, 17}, {0x7fffffff, 2, 8}, {0x40000000, 1, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.components << "x" << c.bits);
    // The null source means that isOk has to be settled from the numbers alone. The last two cases
    // exceed a 32-bit int: 0x7fffffff * 2 samples, and 0x40000000 * 8 bits.
    StreamPredictor p(nullptr, 12, c.width, c.components, c.bits);
    EXPECT_FALSE(p.isOk());
  }
  // A huge width is accepted while the row size still fits: 0x10000000 one-bit samples make 32
  // MiB.
  EXPECT_TRUE(StreamPredictor(nullptr, 12, 0x10000000, 1, 1).isOk());
}

TEST(StreamPredictor, OtherPredictorValuesPassRowsThrough) {
  const Bytes raw = {1, 2, 3, 4, 5, 6};
  // The value 3 takes no tag byte from the rows, so six bytes in give six out.
  EXPECT_EQ(predicted(raw, 3, 3, 1, 8), raw);
}

}  // namespace

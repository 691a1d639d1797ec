/*
 * Tests the CCITT fax decoder against outside encoders and against bit patterns worked out by
 * hand. For the first, a generated bitmap is written as PBM, coded by pbmtog3 or tiffcp, taken out
 * of its TIFF wrapping where there is one, and decoded with matching parameters; the result must
 * equal the bitmap bit for bit. The hand-made inputs cover row limits, end of block, damaged codes
 * and an enormous width. Params carries the decoder settings through all of them, and ccitt turns
 * it into the factory that decode needs.
 */
#include "core/filter-ccitt.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/tests/filter_test_support.h"

namespace {

using filtertest::decode;
using filtertest::Decoded;

// The defaults are those PDF gives the CCITTFaxDecode parameters. The tests fill this by position,
// so the order of the fields matters: a new one in the middle would shift the values in the case
// tables.
struct Params {
  int k = 0;
  bool endOfLine = false;
  bool byteAlign = false;
  int columns = 1728;
  int rows = 0;
  bool endOfBlock = true;
  bool blackIs1 = false;
};

std::function<Stream*(Stream*)> ccitt(const Params& p) {
  // Captures a copy of the parameters, so the factory stays valid after the caller's Params is
  // gone.
  return [p](Stream* s) {
    return new CCITTFaxStream(s, p.k, p.endOfLine, p.byteAlign, p.columns, p.rows, p.endOfBlock,
                              p.blackIs1);
  };
}

// A bitmap whose runs cover terminating, make-up and shared make-up codes of both
// colours, with some rows repeating the one above so that vertical modes occur.
struct Bitmap {
  int width;
  int height;
  std::string packed;  // rows of 1 = black, padded with 0 bits, as in a raw PBM
};

Bitmap makeBitmap(int width, int height, unsigned seed) {
  // The lengths sit around the code boundaries: 63 is the longest run with a terminating code
  // alone, 64 needs a make-up code plus a terminating 0, 1791 is 1728 + 63, and 2561 is 2560 + 1.
  // The longest ones fit uncut only in the 2600-pixel bitmap.
  static const int runs[] = {1, 2, 3, 4, 7, 8, 13, 30, 63, 64, 65, 100, 127, 640, 1791, 2561};
  std::mt19937 random(seed);
  const int rowBytes = (width + 7) / 8;
  Bitmap bitmap{width, height, std::string()};
  std::vector<int> row(width), previous(width, 0);
  for (int y = 0; y < height; ++y) {
    // Every third row starts as a copy of the one above, so its edges lie on or within a few
    // pixels of the reference row's edges, which is what vertical modes code.
    if (y % 3 == 2) {
      row = previous;
      for (int i = 0; i < 5; ++i) {  // nudge a few edges by one to three pixels
        const int x = static_cast<int>(random() % width);
        const int d = static_cast<int>(random() % 3) + 1;
        for (int j = x; j < std::min(width, x + d); ++j) row[j] ^= 1;
      }
    } else {
      int x = 0, colour = static_cast<int>(random() % 2);
      while (x < width) {
        const int n = runs[random() % (sizeof runs / sizeof runs[0])];
        for (int j = x; j < std::min(width, x + n); ++j) row[j] = colour;
        x += n;
        // Colours alternate strictly, so neighbouring runs never merge into a longer one.
        colour ^= 1;
      }
    }
    std::string bytes(rowBytes, '\0');
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
      if (row[x]) bytes[x / 8] = static_cast<char>(bytes[x / 8] | (0x80 >> (x % 8)));
    }
    bitmap.packed += bytes;
    previous = row;
  }
  return bitmap;
}

void writePbm(const std::filesystem::path& path, const Bitmap& bitmap) {
  filtertest::writeFile(path, "P4\n" + std::to_string(bitmap.width) + " " +
                                  std::to_string(bitmap.height) + "\n" + bitmap.packed);
}

uint32_t readInt(const std::string& file, size_t pos, int size) {
  uint32_t value = 0;
  // Goes from the last byte down, as the lowest byte comes first: bytes 11 01 give 0x0111 = 273.
  // Reading past the end throws, because at() checks the position.
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(file.at(pos + i));
  return value;
}

// The coded bytes of a little-endian TIFF written as one strip.
std::string tiffStrip(const std::string& tiff) {
  EXPECT_EQ(tiff.substr(0, 2), "II");
  const uint32_t ifd = readInt(tiff, 4, 4);
  const uint32_t count = readInt(tiff, ifd, 2);
  uint32_t offset = 0, length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // A directory is a 2-byte entry count followed by 12-byte entries: tag, type, number of
    // values, then the value itself at offset 8.
    const size_t entry = ifd + 2 + 12 * i;
    const uint32_t tag = readInt(tiff, entry, 2);
    // Type 3 is a 16-bit SHORT, which fills only the first two bytes of the value field.
    const int size = readInt(tiff, entry + 2, 2) == 3 ? 2 : 4;
    // Tags 273 (strip offset) and 279 (strip length) must hold one value each. With several strips
    // the field would point to an array instead, and the substring taken below would be wrong.
    EXPECT_EQ(readInt(tiff, entry + 4, 4),
              tag == 273 || tag == 279 ? 1u : readInt(tiff, entry + 4, 4));
    if (tag == 273) offset = readInt(tiff, entry + 8, size);
    if (tag == 279) length = readInt(tiff, entry + 8, size);
  }
  return tiff.substr(offset, length);
}

TEST(CCITTFaxStream, DecodesPeerEncodersBitExactly) {
  filtertest::TempDir dir;
  for (const int width : {1728, 2600, 37}) {
    // The width doubles as the seed, so each run of the test sees the same bitmaps.
    const Bitmap bitmap = makeBitmap(width, 24, static_cast<unsigned>(width));
    writePbm(dir / "in.pbm", bitmap);
    filtertest::run("pnmtotiff -miniswhite " + (dir / "in.pbm").string() + " > " +
                    (dir / "in.tif").string() + " 2>/dev/null");
    struct Case {
      std::string name;
      std::string command;  // writes dir/out
      bool tiff;
      Params params;
    };
    std::string expectedBlackIs1 = bitmap.packed;
    const int rowBytes = (width + 7) / 8;
    for (size_t i = rowBytes - 1; i < expectedBlackIs1.size(); i += rowBytes) {
      // Sets the unused low bits of each row's last byte. Width 37 leaves 5 pixels there, so 0xff
      // >> 5 = 0x07 is added; a width divisible by 8 shifts by 8 and adds nothing.
      expectedBlackIs1[i] =
          static_cast<char>(expectedBlackIs1[i] | (0xff >> (width % 8 ? width % 8 : 8)));
    }
    std::string expectedWhiteIs1 = expectedBlackIs1;
    for (char& byte : expectedWhiteIs1) byte = static_cast<char>(~byte);
    const std::string in = (dir / "in.tif").string();
    const std::string out = (dir / "out").string();
    // The rows per strip far exceed the 24 rows of the bitmap, which keeps the coded data in the
    // single strip tiffStrip expects.
    const std::string tiffcp = "tiffcp -r 100000 -c ";
    // K is 0 for one-dimensional coding, positive for mixed and negative for Group 4. Some
    // commands appear twice with endOfLine true and false: the same data must decode either way.
    const Case cases[] = {
        {"pbmtog3",
         "pbmtog3 -nofixedwidth " + (dir / "in.pbm").string() + " > " + out,
         false,
         {0, true, false, width, bitmap.height, true, true}},
        {"tiffcp g3 1-D",
         tiffcp + "g3:1d " + in + " " + out,
         true,
         {0, true, false, width, bitmap.height, true, true}},
        {"tiffcp g3 1-D aligned",
         tiffcp + "g3:1d:fill " + in + " " + out,
         true,
         {0, true, true, width, bitmap.height, true, true}},
        {"tiffcp g3 1-D aligned, EndOfLine not said",
         tiffcp + "g3:1d:fill " + in + " " + out,
         true,
         {0, false, true, width, bitmap.height, true, true}},
        {"tiffcp g3 2-D, EndOfLine not said",
         tiffcp + "g3:2d " + in + " " + out,
         true,
         {1, false, false, width, bitmap.height, true, true}},
        {"tiffcp g3 2-D",
         tiffcp + "g3:2d " + in + " " + out,
         true,
         {1, true, false, width, bitmap.height, true, true}},
        {"tiffcp g3 2-D aligned",
         tiffcp + "g3:2d:fill " + in + " " + out,
         true,
         {1, true, true, width, bitmap.height, true, true}},
        {"tiffcp g4",
         tiffcp + "g4 " + in + " " + out,
         true,
         {-1, false, false, width, bitmap.height, true, true}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " width " + std::to_string(width));
      filtertest::run(c.command);
      std::string coded = filtertest::readFile(dir / "out");
      if (c.tiff) coded = tiffStrip(coded);
      // Padding bits are 0 before the BlackIs1 inversion, so 1 here.
      const Decoded got = decode(coded, ccitt(c.params));
      EXPECT_TRUE(got.bytes == expectedBlackIs1);
      EXPECT_EQ(got.errors, "");
      Params whiteIs1 = c.params;
      whiteIs1.blackIs1 = false;
      // The second pass varies two things at once, the polarity and reading byte by byte.
      const Decoded bytewise = decode(coded, ccitt(whiteIs1), filtertest::ReadMode::Bytes);
      EXPECT_TRUE(bytewise.bytes == expectedWhiteIs1);
    }
  }
}

TEST(CCITTFaxStream, DecodesSmallHandMadeData) {
  Params g4{-1, false, false, 8, 0, true, false};
  Params g4BlackIs1 = g4;
  g4BlackIs1.blackIs1 = true;
  Params g4Ten = g4;
  g4Ten.columns = 10;
  Params g4Sixteen = g4;
  g4Sixteen.columns = 16;
  Params twoRowsOnly = g4;
  twoRowsOnly.rows = 2;
  twoRowsOnly.endOfBlock = false;
  Params oneDim{0, false, false, 8, 0, true, false};
  struct Case {
    const char* name;
    std::string input;
    Params params;
    std::string output;
    std::string errors;
  };
  // In Group 4 a single 1 bit is V0, which on a white reference row yields a white row. So 0xe0
  // (111) codes three rows, of which the limit keeps two. In the last case 001 is horizontal mode,
  // 1011 white 4 and 11 black 2, giving 0xf3.
  const Case cases[] = {
      {"one V0 row", "\x80", g4, "\xff", ""},
      {"one V0 row, black is 1", "\x80", g4BlackIs1, std::string(1, '\0'), ""},
      {"ten columns", "\x80", g4Ten, "\xff\xc0", ""},
      {"rows limit without end of block", "\xe0", twoRowsOnly, "\xff\xff", ""},
      {"G4 end of block", std::string("\x80\x08\x00\x80", 4), g4, "\xff", ""},
      // White run 10 ("00111") in an 8-pixel row.
      {"1-D row too long", "\x38", oneDim, "\xff", "CCITTFax row is wrong length \\(10\\)"},
      // Horizontal mode with white 4 and black 2, then the data end.
      {"cut inside a row", "\x37\x80", g4Sixteen, "\xf3\xff",
       "Bad two dim code \\(0000\\) in CCITTFax stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got = decode(c.input, ccitt(c.params));
    EXPECT_EQ(got.bytes, c.output);
    if (c.errors.empty()) {
      EXPECT_EQ(got.errors, "");
    } else {
      // These messages are regular expressions, hence the escaped parentheses in the table.
      EXPECT_THAT(got.errors, testing::ContainsRegex(c.errors));
    }
  }
}

TEST(CCITTFaxStream, GivesUpAfterTooManyErrors) {
  // 0xb0 starts with 1011, a white run of 4; the 600 zero bytes after it match no run code. The
  // first row is never completed, so no output is expected.
  const std::string input = "\xb0" + std::string(600, '\0') + "\xff";
  const Decoded got = decode(input, ccitt({0, false, false, 1728, 0, true, false}));
  EXPECT_EQ(got.bytes, "");
  EXPECT_THAT(got.errors,
              testing::HasSubstr("Too many errors in CCITTFaxStream - aborting decode"));
}

TEST(CCITTFaxStream, RefusesAbsurdWidthsWithoutAllocating) {
  // One V0 puts the row's end at column 2000000000; a packed row that wide would take 250000000
  // bytes.
  const Decoded got = decode("\x80", ccitt({-1, false, false, 2000000000, 0, true, false}));
  EXPECT_EQ(got.bytes, "");
  EXPECT_THAT(got.errors, testing::HasSubstr("CCITTFax row is wrong length (2000000000)"));
}

}  // namespace

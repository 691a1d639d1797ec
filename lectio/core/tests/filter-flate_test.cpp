/*
 * Exercises FlateStream, the zlib/DEFLATE decoder, on valid, damaged, truncated and extremely
 * compressible input. Most tests build input with zlibCompress from seeded, repeatable data, hand
 * it to decode with a factory for the stream, then compare the returned bytes and error text with
 * what is expected. BitWriter and literal byte strings supply blocks that zlib itself would not
 * write. Two tests instead put the decoder over an EmbedStream, to check how far it reads and that
 * input taken byte by byte gives the same result.
 */
#include "core/filter-flate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "core/EmbedStream.h"
#include "core/tests/filter_test_support.h"

namespace {

using filtertest::decode;
using filtertest::Decoded;

// Predictor 1 means no prediction, so the decoder's output is the inflated data itself.
Stream* makeFlate(Stream* s) {
  return new FlateStream(s, 1, 1, 1, 8);
}

// Compresses in a single deflate call, which works because deflateBound sizes the buffer for the
// worst case. Window bits of 15 give a zlib header and checksum trailer around the DEFLATE data.
// The checks are EXPECT because ASSERT can't be used in a function that returns a value.
std::string zlibCompress(const std::string& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Text-like data: words from a small vocabulary with random numbers, so every block
// type and a wide range of match lengths and distances occur.
std::string sampleText(size_t size, unsigned seed) {
  static const char* const words[] = {"stream", "object",  "endobj", "/Filter", "/FlateDecode",
                                      "xref",   "trailer", "<<",     ">>",      "BT /F1 12 Tf"};
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) {
    // The modulus has to equal the number of entries in words.
    text += words[random() % 10];
    text += ' ';
    if (random() % 4 == 0) text += std::to_string(random() % 100000) + '\n';
  }
  // The last word or number may overshoot the requested size, so the tail is cut to make the
  // length exact.
  text.resize(size);
  return text;
}

std::string randomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Writes DEFLATE bits least significant first; Huffman codes go in most significant first.
struct BitWriter {
  std::string bytes;
  // Starting at 8, as if a byte were full, makes the first bit append a byte. For example bits(1,
  // 1) followed by bits(1, 2) leaves the single byte 0x03.
  int used = 8;
  void bits(unsigned value, int n) {
    for (int i = 0; i < n; ++i) {
      if (used == 8) {
        bytes.push_back('\0');
        used = 0;
      }
      bytes.back() = static_cast<char>(bytes.back() | (((value >> i) & 1u) << used));
      ++used;
    }
  }
  // Sends one bit at a time from the top down, which reverses the order that bits() would use for
  // the whole value.
  void code(unsigned value, int n) {
    for (int i = n - 1; i >= 0; --i) bits((value >> i) & 1u, 1);
  }
};

TEST(FlateStream, DecodesEveryLevelAndStrategyLikeZlibFlate) {
  struct Case {
    const char* name;
    std::string data;
    int level;
    int strategy;
  };
  std::vector<Case> cases;
  const std::string text = sampleText(300000, 1);
  const std::string noise = randomBytes(70000, 2);
  for (int level = 0; level <= 9; ++level) {
    cases.push_back({"text", text, level, Z_DEFAULT_STRATEGY});
    cases.push_back({"noise", noise, level, Z_DEFAULT_STRATEGY});
  }
  cases.push_back({"fixed", text, 6, Z_FIXED});
  cases.push_back({"huffman-only", text, 6, Z_HUFFMAN_ONLY});
  cases.push_back({"rle", text, 6, Z_RLE});
  cases.push_back({"filtered", noise + text, 6, Z_FILTERED});
  cases.push_back({"empty", std::string(), 6, Z_DEFAULT_STRATEGY});
  cases.push_back({"one byte", std::string("x"), 9, Z_DEFAULT_STRATEGY});
  // Ten million bytes in three stretches: mixed text, incompressible noise and one long run of a
  // single character.
  std::string big = sampleText(6000000, 3) + randomBytes(1000000, 4) + std::string(3000000, 'z');
  cases.push_back({"10 MB", big, 6, Z_DEFAULT_STRATEGY});
  cases.push_back({"10 MB stored", big, 0, Z_DEFAULT_STRATEGY});

  filtertest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(c.level));
    const std::string compressed = zlibCompress(c.data, c.level, c.strategy);
    // The external zlib-flate tool must be installed, since its output is the reference. That
    // output is first checked against the source data, so a failure of the tool isn't mistaken for
    // one of the decoder.
    filtertest::writeFile(dir / "in.z", compressed);
    filtertest::run("zlib-flate -uncompress < " + (dir / "in.z").string() + " > " +
                    (dir / "out").string());
    const std::string expected = filtertest::readFile(dir / "out");
    ASSERT_EQ(expected, c.data);
    const Decoded got = decode(compressed, makeFlate);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of data; the sizes are
    // shown instead.
    EXPECT_TRUE(got.bytes == expected) << "sizes " << got.bytes.size() << " " << expected.size();
    EXPECT_EQ(got.errors, "");
  }
}

TEST(FlateStream, ByteReadsMatchBlockReads) {
  const std::string text = sampleText(100000, 5);
  const Decoded got = decode(zlibCompress(text, 6), makeFlate, filtertest::ReadMode::Bytes);
  EXPECT_TRUE(got.bytes == text);
}

TEST(FlateStream, HandlesDamagedAndUnusualData) {
  const std::string text = sampleText(1000, 6);
  const std::string good = zlibCompress(text, 6);

  BitWriter dynamicWithTooManyDistances;
  dynamicWithTooManyDistances.bits(1, 1);   // final
  dynamicWithTooManyDistances.bits(2, 2);   // dynamic
  dynamicWithTooManyDistances.bits(0, 5);   // HLIT
  dynamicWithTooManyDistances.bits(30, 5);  // HDIST 31
  // Brings the total to 25 bits, so four bytes are written and the last seven bits are zero.
  dynamicWithTooManyDistances.bits(0, 12);

  BitWriter longMatch;  // fixed codes: 'a', then symbol 286 at distance 1, end of block
  longMatch.bits(1, 1);
  longMatch.bits(1, 2);
  // Fixed codes for literals 0 to 143 are eight bits starting at 0x30, so 'a' becomes 0x91.
  // Symbols 280 to 287 start at 0xc0, which makes 286 the code 0xc6.
  longMatch.code(0x30 + 'a', 8);
  longMatch.code(0xc0 + 286 - 280, 8);
  longMatch.code(0, 5);
  longMatch.code(0, 7);

  // 0x7801 is 30721, or 31 times 991, so it passes the header check and the cases built on it fail
  // only in their blocks.
  const std::string header("\x78\x01", 2);
  const std::string storedBadNlen = header + std::string("\x01\x05\x00\x00\x00hello", 10);
  // A valid two-byte stored block, whose length 0x0002 is matched by its complement 0xfffd, then
  // 0x07: final bit set, type 3. The literal is split because "ab" directly after \xff would be
  // read as more hex digits. The explicit length keeps the zero bytes.
  const std::string storedThenType3 = header + std::string(
                                                   "\x00\x02\x00\xfd\xff"
                                                   "ab\x07",
                                                   8);

  struct Case {
    const char* name;
    std::string input;
    std::string output;
    std::string errors;
  };
  // Neither a missing nor a wrong checksum trailer is reported. Data decoded before an error is
  // still delivered, and a bad NLEN doesn't stop the stored bytes from coming out. Symbol 286 acts
  // as length 258 without extra bits: one literal plus 258 copies gives 259. The FDICT header
  // 0x78bb is a multiple of 31, so only its dictionary bit is at fault.
  const Case cases[] = {
      {"no trailer", good.substr(0, good.size() - 4), text, ""},
      {"wrong trailer", good.substr(0, good.size() - 1) + '\x55', text, ""},
      {"empty input", "", "", ""},
      {"one header byte", "\x78", "", ""},
      {"bad FCHECK", "\x78\x9d", "", "Bad FCHECK in flate stream"},
      {"unknown method", "\x79\x9c", "", "Unknown compression method in flate stream"},
      {"FDICT", std::string("\x78\xbb\x00\x00\x00\x00", 6), "", "FDICT bit set in flate stream"},
      {"stored NLEN mismatch", storedBadNlen, "hello",
       "Bad uncompressed block length in flate stream"},
      {"block type 3", storedThenType3, "ab", "Bad block header in flate stream"},
      {"HDIST 31", header + dynamicWithTooManyDistances.bytes, "",
       "Bad dynamic code table in flate stream\n.*Bad block header in flate stream"},
      {"symbol 286", header + longMatch.bytes, std::string(259, 'a'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got = decode(c.input, makeFlate);
    EXPECT_EQ(got.bytes, c.output);
    if (c.errors.empty()) {
      EXPECT_EQ(got.errors, "");
    } else {
      // The expected text is used as a regular expression, which lets the HDIST case span two
      // messages with "\n.*".
      EXPECT_THAT(got.errors, testing::ContainsRegex("Syntax Error \\([0-9]+\\): " + c.errors));
    }
  }
}

TEST(FlateStream, DeliversWhatCameBeforeACut) {
  const std::string text = sampleText(200000, 7);
  const std::string compressed = zlibCompress(text, 6);
  const Decoded got = decode(compressed.substr(0, compressed.size() / 2), makeFlate);
  // The lower bound rules out a decoder that gives up early and passes with little or no output.
  EXPECT_GT(got.bytes.size(), 50000u);
  EXPECT_LT(got.bytes.size(), text.size());
  EXPECT_TRUE(text.compare(0, got.bytes.size(), got.bytes) == 0);
  EXPECT_THAT(got.errors, testing::HasSubstr("Unexpected end of file in flate stream"));
}

TEST(FlateStream, StopsOnlyOutputThatExpandsTooFar) {
  const std::string zeros(60000000, '\0');
  const std::string bomb = zlibCompress(zeros, 6, Z_RLE);
  // Far below 60000000 / 250 = 240000, so this input is well past the ratio that the second half
  // of the test stays within.
  ASSERT_LT(bomb.size(), 100000u);
  const Decoded stopped = decode(bomb, makeFlate);
  EXPECT_THAT(stopped.errors, testing::HasSubstr("Decompression bomb in flate stream"));
  EXPECT_GE(stopped.bytes.size(), 49000000u);
  EXPECT_LE(stopped.bytes.size(), 50000000u);

  // The same output carried by more than a 250th of its size in input decodes fully.
  const std::string padded = randomBytes(300000, 8) + zeros;
  const std::string fair = zlibCompress(padded, 6, Z_RLE);
  ASSERT_GT(fair.size(), padded.size() / 250);
  const Decoded full = decode(fair, makeFlate);
  EXPECT_EQ(full.errors, "");
  EXPECT_TRUE(full.bytes == padded);
}

TEST(FlateStream, AppliesThePngPredictorOnlyWhenItsParametersHold) {
  // Two rows of a filter byte and four data bytes. Filter 2 adds the byte above: the first row
  // stays 1 2 3 4, and the second, all ones, becomes 2 3 4 5. With zero columns the predictor is
  // skipped and the filter bytes remain in the output.
  const std::string rows("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
  const std::string compressed = zlibCompress(rows, 6);
  struct Case {
    const char* name;
    int columns;
    std::string output;
  };
  const Case cases[] = {
      {"four columns", 4, std::string("\x01\x02\x03\x04\x02\x03\x04\x05", 8)},
      {"no columns: data as stored", 0, rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got =
        decode(compressed, [&](Stream* s) { return new FlateStream(s, 12, c.columns, 1, 8); });
    EXPECT_EQ(got.bytes, c.output);
    EXPECT_EQ(got.errors, "");
  }
}

TEST(FlateStream, LeavesContentAfterAnInlineImageUnread) {
  const std::string text = sampleText(20000, 10);
  // Level 0 gives stored blocks and level 6 compressed ones, so reading ahead is checked for both.
  for (const int level : {0, 6}) {
    SCOPED_TRACE(level);
    const std::string coded = zlibCompress(text, level);
    const std::string content = coded + "\nEI Q";
    PdfObject none;
    none.initNull();
    MemStream source(content.data(), 0, static_cast<unsigned>(content.size()), &none);
    source.reset();
    PdfObject dict;
    dict.initNull();
    FlateStream flate(new EmbedStream(&source, &dict, false, 0), 1, 1, 1, 8);
    flate.reset();
    std::string decoded;
    // c is an int so that a 0xff data byte stays distinct from EOF.
    for (int c; (c = flate.getChar()) != EOF;) decoded.push_back(static_cast<char>(c));
    EXPECT_TRUE(decoded == text);
    // Stopping short of the end is allowed, as the trailer need not be read; going past it would
    // swallow the "\nEI Q" that follows.
    EXPECT_LE(source.getPos(), static_cast<int>(coded.size()));
  }
}

// Over embedded data the decoder takes its input a byte at a time and never runs the
// word-refill loop, so both must give the same bytes, also from damaged data: flipped
// bytes put bad codes, bad distances and early block ends at every kind of place.
TEST(FlateStream, DamagedDataDecodesAlikeWithWholeBlocksAndByteInput) {
  const std::string text = sampleText(60000, 11) + randomBytes(40000, 12) + sampleText(9000, 13);
  std::mt19937 random(14);
  int differing = 0;
  for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
    const std::string good = zlibCompress(text, 6, strategy);
    for (int trial = 0; trial < 60; ++trial) {
      std::string damaged = good;
      // One to three bytes are changed per trial. The index starts at 2 to spare the zlib header,
      // and the XOR value is never zero, so each step alters its byte.
      for (int flips = 1 + trial % 3; flips > 0; --flips)
        damaged[2 + random() % (damaged.size() - 2)] ^= static_cast<char>(1 + random() % 255);
      // Every fifth trial is also cut, to a length from half up to just under the full size.
      if (trial % 5 == 0) damaged.resize(damaged.size() / 2 + random() % (damaged.size() / 2));
      SCOPED_TRACE("strategy " + std::to_string(strategy) + " trial " + std::to_string(trial));
      const Decoded whole = decode(damaged, makeFlate);
      PdfObject none;
      none.initNull();
      MemStream source(damaged.data(), 0, static_cast<unsigned>(damaged.size()), &none);
      source.reset();
      PdfObject dict;
      dict.initNull();
      FlateStream flate(new EmbedStream(&source, &dict, false, 0), 1, 1, 1, 8);
      // Capture starts before reset so that messages from it count too. It has to be ended in
      // every trial, because Google Test allows only one stderr capture at a time.
      testing::internal::CaptureStderr();
      flate.reset();
      std::string bytewise;
      char buffer[4096];
      for (int n; (n = flate.readBlock(buffer, sizeof buffer)) > 0;) bytewise.append(buffer, n);
      const bool reported = !testing::internal::GetCapturedStderr().empty();
      EXPECT_TRUE(whole.bytes == bytewise) << whole.bytes.size() << " vs " << bytewise.size();
      // Only whether something was reported is compared, not the wording.
      EXPECT_EQ(whole.errors.empty(), !reported);
      if (whole.bytes != text) ++differing;
    }
  }
  // Of 180 trials some may leave the text intact, for instance when only the checksum is hit.
  EXPECT_GT(differing, 100);  // the damage really changed the output
}

TEST(FlateStream, CopyDecodesTheSameData) {
  const std::string text = sampleText(5000, 9);
  const std::string compressed = zlibCompress(text, 6);
  const Decoded got = decode(compressed, [](Stream* s) {
    // The original is destroyed when the lambda returns, so the copy has to decode without it.
    std::unique_ptr<Stream> original(new FlateStream(s, 1, 1, 1, 8));
    return original->copy();
  });
  EXPECT_EQ(got.bytes, text);
}

}  // namespace

#include "core/filter-lzw.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

#include "core/tests/filter_test_support.h"

namespace {

using filtertest::decode;
using filtertest::Decoded;

std::function<Stream*(Stream*)> lzw(int earlyChange) {
  return [earlyChange](Stream* s) { return new LZWStream(s, 1, 1, 1, 8, earlyChange); };
}

// Writes codes most significant bit first, each as wide as the decoder will read it.
// The decoder defines its table entry one code later than an encoder, so the width for
// the k-th code after a clear follows from 258 + k - 1 entries.
class CodeWriter {
 public:
  explicit CodeWriter(int earlyChange) : earlyChange_(earlyChange) {}

  void code(int value) {
    put(value, width());
    ++count_;
  }
  void clear() {
    put(256, width());
    count_ = 0;
  }
  // For data without clear codes: the decoder clears its full table by itself on this
  // code, which it then reads as the first after a clear.
  void codeThatOverflows(int value) {
    put(value, width());
    count_ = 1;
  }
  int codesSinceClear() const { return count_; }
  std::string finish() {
    code(257);
    if (used_ > 0) bytes_.push_back(static_cast<char>(pending_ << (8 - used_)));
    return bytes_;
  }

 private:
  int width() const {
    if (count_ == 0) return 9;
    const int next = 258 + count_ - 1 + earlyChange_;
    return next >= 2048 ? 12 : next >= 1024 ? 11 : next >= 512 ? 10 : 9;
  }
  void put(int value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      pending_ = pending_ << 1 | ((value >> i) & 1);
      if (++used_ == 8) {
        bytes_.push_back(static_cast<char>(pending_));
        pending_ = used_ = 0;
      }
    }
  }

  int earlyChange_;
  int count_ = 0;
  int pending_ = 0;
  int used_ = 0;
  std::string bytes_;
};

// Greedy LZW with a clear code whenever the table is about to fill.
std::string lzwEncode(const std::string& data, int earlyChange) {
  CodeWriter out(earlyChange);
  out.clear();
  std::unordered_map<uint32_t, int> table;
  int nextCode = 258;
  int prefix = -1;
  for (const char ch : data) {
    const int byte = static_cast<uint8_t>(ch);
    if (prefix < 0) {
      prefix = byte;
      continue;
    }
    const uint32_t key = static_cast<uint32_t>(prefix) << 8 | static_cast<uint32_t>(byte);
    const auto found = table.find(key);
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    out.code(prefix);
    table[key] = nextCode++;
    prefix = byte;
    if (nextCode == 4094) {
      out.code(prefix);
      out.clear();
      table.clear();
      nextCode = 258;
      prefix = -1;
    }
  }
  if (prefix >= 0) out.code(prefix);
  return out.finish();
}

std::string sampleData(size_t size, unsigned seed, bool text) {
  std::mt19937 random(seed);
  std::string data;
  while (data.size() < size) {
    if (text) {
      data += random() % 5 == 0 ? "ABABABABAB" : "stream endstream ";
      data += std::to_string(random() % 1000);
    } else {
      data.push_back(static_cast<char>(random()));
    }
  }
  data.resize(size);
  return data;
}

TEST(LZWStream, DecodesOurEncoderWithEitherEarlyChange) {
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"KwKwK", "ABABABA"},
      {"one byte", "x"},
      {"empty", ""},
      {"text over several tables", sampleData(300000, 1, true)},
      {"noise", sampleData(20000, 2, false)},
  };
  for (const int earlyChange : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " EarlyChange " + std::to_string(earlyChange));
      const std::string encoded = lzwEncode(c.data, earlyChange);
      const Decoded got = decode(encoded, lzw(earlyChange));
      EXPECT_TRUE(got.bytes == c.data);
      EXPECT_EQ(got.errors, "");
      EXPECT_TRUE(decode(encoded, lzw(earlyChange), filtertest::ReadMode::Bytes).bytes == c.data);
    }
  }
  // Read with the other setting the codes widen at the wrong place.
  const std::string text = sampleData(5000, 3, true);
  EXPECT_FALSE(decode(lzwEncode(text, 0), lzw(1)).bytes == text);
}

TEST(LZWStream, ClearsAFullTableItselfAndReportsIt) {
  CodeWriter out(1);
  out.clear();
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    const int byte = i % 251;
    expected.push_back(static_cast<char>(byte));
    if (out.codesSinceClear() == 4097 - 258 + 1) {
      out.codeThatOverflows(byte);
    } else {
      out.code(byte);
    }
  }
  const Decoded got = decode(out.finish(), lzw(1));
  EXPECT_TRUE(got.bytes == expected);
  EXPECT_THAT(got.errors, testing::HasSubstr("Bad LZW stream - expected clear-table code"));
  EXPECT_EQ(got.errors.find("clear-table"), got.errors.rfind("clear-table"));
}

TEST(LZWStream, EndsAtAnUnexpectedCode) {
  CodeWriter out(1);
  out.clear();
  out.code('a');
  out.code('b');
  out.code(300);  // far beyond the next free code
  out.code('c');
  const Decoded got = decode(out.finish(), lzw(1));
  EXPECT_EQ(got.bytes, "ab");
  EXPECT_THAT(got.errors, testing::HasSubstr("Bad LZW stream - unexpected code"));
}

// Zeros coded as ever longer runs: each code repeats the previous sequence plus one byte.
std::string zeroRuns(CodeWriter& out, size_t bytes) {
  size_t produced = 0;
  while (produced < bytes) {
    out.clear();
    out.code(0);
    produced += 1;
    for (int code = 258; code < 4000 && produced < bytes; ++code) {
      out.code(code);
      produced += static_cast<size_t>(code - 256);
    }
  }
  return out.finish();
}

TEST(LZWStream, StopsOnlyOutputThatExpandsTooFar) {
  CodeWriter bombWriter(1);
  const std::string bomb = zeroRuns(bombWriter, 60000000);
  const Decoded stopped = decode(bomb, lzw(1));
  EXPECT_THAT(stopped.errors, testing::HasSubstr("Decompression bomb in flate stream"));
  EXPECT_LE(stopped.bytes.size(), 50000000u);
  EXPECT_GE(stopped.bytes.size(), 49990000u);

  // Enough input before the zeros keeps the ratio below the limit throughout.
  CodeWriter fairWriter(1);
  fairWriter.clear();
  const std::string noise = sampleData(1000000, 4, false);
  for (const char c : noise) {
    if (fairWriter.codesSinceClear() == 3000) fairWriter.clear();
    fairWriter.code(static_cast<uint8_t>(c));
  }
  const std::string fair = zeroRuns(fairWriter, 60000000);
  const Decoded full = decode(fair, lzw(1));
  EXPECT_EQ(full.errors, "");
  EXPECT_GT(full.bytes.size(), 60000000u);
}

}  // namespace

/*
 * Checks the byte string class: buffer sizes, editing in place, comparison, and decoding of UTF-8
 * and UTF-16. Strings carry their length, so NUL bytes are ordinary content. Edits return the
 * string itself and can be chained, and the decoders step through it with a position they advance
 * themselves.
 */
#include "core/GString.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string bytesOf(const GString& s) {
  return std::string(s.cstr(), static_cast<size_t>(s.length()));
}

TEST(GString, SizeRoundsUpByDoublingBlocksThenWholeMebibytes) {
  // Room for the closing NUL is included: 7 bytes fit in 8, but 8 bytes need 16. From a mebibyte
  // on, sizes go up in whole mebibytes, so the sixth row after {0, 8} and {7, 8} stays at 3 MiB
  // where doubling would give 4. A size that cannot fit an int gives -1.
  const struct {
    int n;
    int size;
  } cases[] = {{0, 8},
               {7, 8},
               {8, 16},
               {1000, 1024},
               {1024, 2048},
               {1 << 20, 1 << 21},
               {3 * (1 << 20) - 1, 3 * (1 << 20)},
               {INT_MAX - 10, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(GString::size(c.n), c.size);
  }
}

TEST(GString, KeepsEmbeddedNulBytesThroughAppendAndCopy) {
  GString s("a\0b", 3);
  s.append(&s);
  std::unique_ptr<GString> copy(s.copy());
  EXPECT_EQ(bytesOf(*copy), std::string("a\0ba\0b", 6));
  EXPECT_EQ(copy->cstr()[6], '\0');
  // Growing past the first buffer while appending or inserting itself.
  s.append(&s)->insert(1, s.cstr());
  EXPECT_EQ(bytesOf(s), std::string("aa\0ba\0ba\0ba\0b", 13));
}

TEST(GString, EmptyTextsHaveAnEmptyCString) {
  const GString fromText("");
  ASSERT_NE(fromText.cstr(), nullptr);
  EXPECT_EQ(fromText.cstr()[0], '\0');
  const GString fromBytes("", 0);
  ASSERT_NE(fromBytes.cstr(), nullptr);
  EXPECT_EQ(fromText.length(), 0);
}

TEST(GString, InsertEraseAndClearEditInPlace) {
  GString s("held");
  s.insert(0, 'w')->insert(1, "orld ");
  EXPECT_EQ(bytesOf(s), "world held");
  // A count past the end is cut to what is there.
  s.erase(5, 100);
  EXPECT_EQ(bytesOf(s), "world");
  // A negative position, a zero count and an insert beyond the end each leave the text alone.
  s.erase(-1, 2)->erase(1, 0)->insert(9, "x");
  EXPECT_EQ(bytesOf(s), "world");
  s.clear();
  EXPECT_EQ(s.length(), 0);
  EXPECT_STREQ(s.cstr(), "");
}

TEST(GString, GrowsAcrossManyBufferSizesWithoutLosingBytes) {
  GString s;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    s.append(static_cast<char>('a' + i % 26));
    expected += static_cast<char>('a' + i % 26);
  }
  EXPECT_EQ(bytesOf(s), expected);
}

TEST(GString, RefusesAnOverflowingAppendInsteadOfEndingTheProcess) {
  GString s("abc");
  // The negative length is refused: the string is marked as failed and keeps its old text.
  s.append("x", -1);
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(bytesOf(s), "abc");
}

TEST(GString, ComparesBytesAsUnsignedThenByLength) {
  // As an unsigned byte 0xe9 is 233 and sorts after "a" (97); as a signed char it would be
  // negative and sort before it.
  GString high("\xe9");
  GString ab("ab");
  EXPECT_GT(high.compare(&ab), 0);
  EXPECT_LT(ab.compare(&high), 0);
  EXPECT_EQ(ab.compare("ab"), 0);
  // When one text is a prefix of the other the result is 1 or -1; otherwise it is the difference
  // of the first unequal bytes.
  EXPECT_EQ(ab.compare("a"), 1);
  EXPECT_EQ(ab.compare("abc"), -1);
  EXPECT_EQ(ab.compare("ac"), 'b' - 'c');
  EXPECT_EQ(ab.compareN("abz", 2), 0);
  EXPECT_EQ(GString("ABz9").toLowerCase()->compare("abz9"), 0);
}

TEST(GString, DecodesUtf8ByteByByteWhereSequencesAreBroken) {
  const struct {
    std::string bytes;
    std::vector<unsigned> codePoints;
  } cases[] = {
      {"\xc3\xa9", {0xe9}},           {"\xc3\x41", {0xc3, 0x41}},      {"\xe2\x82", {0xe2, 0x82}},
      {std::string("\x80\x80"), {0}}, {"\xf0\x9f\x98\x80", {0x1f600}}, {"\xfe\xff", {0xfe, 0xff}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    GString s(c.bytes.data(), static_cast<int>(c.bytes.size()));
    std::vector<unsigned> got;
    unsigned cp;
    for (int pos = 0; s.decodeUtf8Char(&pos, &cp);) got.push_back(cp);
    EXPECT_EQ(got, c.codePoints);
  }
}

TEST(GString, DecodesUtf16PairsAndKeepsLoneSurrogates) {
  // The pair d83d de00 gives 0x10000 + 0x3d * 0x400 + 0x200 = 0x1f600. The last high surrogate has
  // nothing after it and comes out unchanged.
  GString be("\xd8\x3d\xde\x00\x00\x41\xd8\x3d", 8);
  std::vector<unsigned> got;
  unsigned cp;
  for (int pos = 0; be.decodeUtf16BE(&pos, &cp);) got.push_back(cp);
  EXPECT_EQ(got, (std::vector<unsigned>{0x1f600, 0x41, 0xd83d}));
  // A high surrogate before a unit that is no low surrogate takes nothing from it.
  const std::vector<std::pair<std::string, std::vector<unsigned>>> unpaired = {
      {std::string("\xd8\x3d\x00\x41", 4), {0xfffd, 0x41}},
      {std::string("\xd8\x3d\xd8\x3d\xde\x00", 6), {0xfffd, 0x1f600}},
      {std::string("\xde\x00\x00\x41", 4), {0xde00, 0x41}},
  };
  for (const auto& [bytes, expected] : unpaired) {
    GString s(bytes.data(), static_cast<int>(bytes.size()));
    got.clear();
    for (int pos = 0; s.decodeUtf16BE(&pos, &cp);) got.push_back(cp);
    EXPECT_EQ(got, expected);
  }
  // Three bytes hold one whole unit; the odd byte left over must end the decoding, not be read as
  // half a unit.
  GString le("\x41\x00\x7f", 3);
  int pos = 0;
  ASSERT_TRUE(le.decodeUtf16LE(&pos, &cp));
  EXPECT_EQ(cp, 0x41u);
  EXPECT_FALSE(le.decodeUtf16LE(&pos, &cp));
}

}  // namespace

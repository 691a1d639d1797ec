/*
 * Pins down the exact bytes the stream writer produces for numbers, names, strings, hex data,
 * dictionaries and stream bodies, and how the memory stream grows, seeks and reads. The encoding
 * checks run a small write callback against a fresh memory stream and compare the collected bytes
 * with an expected string. Where encryption matters, a pass-through cipher keeps the output
 * predictable while its log shows which bytes were handed over. The compressed body is inflated by
 * an outside command-line tool, which has to be installed.
 */
#include "objects/Stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "objects/Encrypt.h"
#include "objects/Objects.h"

using namespace Scribo;

namespace {

// The result is built from pointer and size, so zero bytes in the output survive instead of ending
// the string early.
std::string Written(const std::function<void(CStream&)>& write) {
  CMemoryStream stream;
  write(stream);
  return std::string(reinterpret_cast<const char*>(stream.GetBuffer()),
                     static_cast<size_t>(stream.Size()));
}

const uint8_t* Bytes(const char* text) {
  return reinterpret_cast<const uint8_t*>(text);
}

// Passes bytes through unchanged and records what it was asked to do.
class RecordingEncrypt : public CEncrypt {
 public:
  void SetRef(uint32_t id, uint16_t gen) override { refs.push_back({id, gen}); }
  void InitKey() override { ++keys; }
  // Output equal to input lets the expected strings be spelled out in clear. Input is appended
  // across calls, so seen shows the content and order of the bytes but not how they were split
  // into calls.
  size_t CryptBuf(const uint8_t* input, uint8_t* output, size_t length) override {
    seen.append(reinterpret_cast<const char*>(input), length);
    std::copy(input, input + length, output);
    return length;
  }
  std::vector<std::pair<uint32_t, uint16_t>> refs;
  int keys = 0;
  std::string seen;
};

}  // namespace

// Rounding to five decimals turns -0.000001 into zero but keeps its sign. Octal escapes carry
// three digits: a parenthesis, 0x28, becomes \050, and U+00E9 becomes \000\351 after an unescaped
// byte order mark. WriteHex keeps the lowest digits or pads with zeros, so 0x1234 gives 34 at
// width 2 and 001234 at width 6.
TEST(Stream, EncodesTokensByteForByte) {
  const std::string longName(200, 'a');
  const struct {
    const char* what;
    std::function<void(CStream&)> write;
    std::string expected;
  } cases[] = {
      {"real", [](CStream& s) { s.WriteReal(595.276); }, "595.276"},
      {"real negative zero", [](CStream& s) { s.WriteReal(-0.000001); }, "-0"},
      {"integer", [](CStream& s) { s.WriteInt(-2147483647 - 1); }, "-2147483647"},
      {"name with space and hash", [](CStream& s) { s.WriteEscapeName("A B#"); }, "/A#20B#23"},
      {"name with delimiters and high byte", [](CStream& s) { s.WriteEscapeName("(x)/\xE9"); },
       "/#28x#29#2F#E9"},
      {"long name written whole (names are bounded where they are made)",
       [&](CStream& s) { s.WriteEscapeName(longName.c_str()); }, "/" + std::string(200, 'a')},
      {"literal parentheses", [](CStream& s) { s.WriteEscapeText(Bytes("(x)"), 3, false, false); },
       "(\\050x\\051)"},
      {"light parentheses", [](CStream& s) { s.WriteEscapeText(Bytes("(x)"), 3, false, true); },
       "(\\(x\\))"},
      {"light unbalanced parentheses",
       [](CStream& s) { s.WriteEscapeText(Bytes("Tx BMC ("), 8, false, true); }, "(Tx BMC \\()"},
      {"literal controls", [](CStream& s) { s.WriteEscapeText(Bytes("a\tb\n%"), 5, false, false); },
       "(a\\011b\\012\\045)"},
      {"light controls", [](CStream& s) { s.WriteEscapeText(Bytes("a\tb\n%\r"), 6, false, true); },
       "(a\tb\n\\045\\015)"},
      {"unicode", [](CStream& s) { s.WriteEscapeText(Bytes("\xC3\xA9"), 2, true, false); },
       std::string("(\xFE\xFF\\000\\351)")},
      {"empty literal", [](CStream& s) { s.WriteEscapeText(Bytes(""), 0, false, false); }, "()"},
      {"binary", [](CStream& s) { s.WriteBinary(Bytes("\x0A\xFF"), 2, nullptr); }, "0AFF"},
      {"binary value",
       [](CStream& s) {
         // WriteBinary gives bare digits; the angle brackets come from writing a binary object
         // through Write, even when it is empty.
         CBinaryObject value(Bytes("\x0A\xFF"), 2);
         s.Write(&value, nullptr);
       },
       "<0AFF>"},
      {"empty binary value",
       [](CStream& s) {
         CBinaryObject value;
         s.Write(&value, nullptr);
       },
       "<>"},
      {"hex 4", [](CStream& s) { s.WriteHex(0x1234, 4); }, "1234"},
      {"hex 2", [](CStream& s) { s.WriteHex(0x1234, 2); }, "34"},
      {"hex 6", [](CStream& s) { s.WriteHex(0x1234, 6); }, "001234"},
      {"hex 3 writes nothing", [](CStream& s) { s.WriteHex(0x1234, 3); }, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Written(row.write), row.expected);
  }
}

TEST(Stream, LongEscapedTextIsWrittenWhole) {
  // Each parenthesis grows to four characters, so 4000 of them plus the two delimiters must
  // arrive.
  const std::string text(1000, '(');
  const std::string written = Written(
      [&](CStream& s) { s.WriteEscapeText(Bytes(text.c_str()), text.size(), false, false); });
  std::string expected = "(";
  for (size_t i = 0; i < text.size(); ++i) expected += "\\050";
  EXPECT_EQ(written, expected + ")");
}

TEST(Stream, EncryptedUnicodeStringIsCipheredInItsUtf16Form) {
  RecordingEncrypt encrypt;
  CStringObject value("\xC3\xA9", true);
  EXPECT_EQ(Written([&](CStream& s) { s.Write(&value, &encrypt); }), "<FEFF00E9>");
  // The explicit length 4 is needed because the third byte is zero and would end the literal. The
  // UTF-8 input C3 A9 has to reach the cipher as a byte order mark followed by 00 E9.
  EXPECT_EQ(encrypt.seen, std::string("\xFE\xFF\x00\xE9", 4));
  EXPECT_EQ(encrypt.keys, 1);
}

TEST(MemoryStream, GrowsByFixedStepsAndReadsToTheEnd) {
  CMemoryStream stream;
  for (int i = 0; i < 5000; ++i) {
    const uint8_t byte = static_cast<uint8_t>(i);
    stream.Write(&byte, 1);
  }
  // 5000 rounded up to a multiple of 4096 is 8192.
  EXPECT_EQ(stream.GetCapacity(), 8192u);
  EXPECT_EQ(stream.Size(), 5000);
  EXPECT_TRUE(stream.IsEof());
  // The length goes in as the room available and comes back as the count read, here 10 and then 0.
  size_t length = 10;
  uint8_t buffer[10];
  stream.Read(buffer, &length);
  EXPECT_EQ(length, 0u);
  // A read at the end yields 0, which looks like a zero byte in the data; IsEof is what tells them
  // apart.
  EXPECT_EQ(stream.ReadUChar(), 0);

  // An offset from the end counts backwards, so 3 lands on 5000 - 3 = 4997, where the loop stored
  // 4997 modulo 256, that is 133.
  stream.Seek(3, SeekEnd);
  EXPECT_EQ(stream.Tell(), 4997);
  EXPECT_EQ(stream.ReadUChar(), static_cast<uint8_t>(4997));
  stream.Seek(-10, SeekSet);  // clamped: never before the start
  EXPECT_EQ(stream.Tell(), 0);
}

TEST(Stream, FlateBodyInflatesBackWithZlibFlate) {
  ScriboTest::ScratchDir dir;
  CMemoryStream source;
  std::string original;
  // The formula gives the same varied digits on every run, close to 200 kB of text, and its
  // largest product, about 317 million, still fits an int.
  for (int i = 0; i < 40000; ++i) original += std::to_string(i * 7919 % 10007) + ' ';
  source.WriteStr(original);
  CMemoryStream out;
  out.WriteStream(&source, STREAM_FILTER_FLATE_DECODE, nullptr);
  ASSERT_FALSE(out.Failed());
  ASSERT_LT(out.Size(), source.Size());
  ScriboTest::WriteFile(dir / "body.z",
                        std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Size()));
  const auto inflated =
      ScriboTest::RunTool("zlib-flate -uncompress < " + (dir / "body.z").string());
  ASSERT_EQ(inflated.exitCode, 0) << inflated.output;
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long texts.
  EXPECT_TRUE(inflated.output == original);
}

TEST(Stream, PlainBodyIsCopiedAndEncryptedBodyIsCipheredWhole) {
  CMemoryStream source;
  const std::string data(10000, 'x');
  source.WriteStr(data);
  EXPECT_EQ(Written([&](CStream& s) { s.WriteStream(&source, STREAM_FILTER_DCT_DECODE, nullptr); }),
            data);
  RecordingEncrypt encrypt;
  // The source is not rewound after the first copy, so WriteStream must deliver the whole body
  // wherever the source stands.
  EXPECT_EQ(Written([&](CStream& s) { s.WriteStream(&source, 0, &encrypt); }), data);
  EXPECT_EQ(encrypt.seen, data);
  CMemoryStream empty;
  EXPECT_EQ(Written([&](CStream& s) { s.WriteStream(&empty, 0, nullptr); }), "");
}

namespace {

class EncryptDict : public CDictObject {
 public:
  int GetDictType() const override { return dict_type_ENCRYPT; }
};

class SignatureDict : public CDictObject {
 public:
  int GetDictType() const override { return dict_type_SIGNATURE; }
  void RecordValueOffsets(const std::string& key, int64_t begin, int64_t end) override {
    offsets[key] = {begin, end};
  }
  std::map<std::string, std::pair<int64_t, int64_t>> offsets;
};

}  // namespace

TEST(Stream, EncryptAndSignatureDictionariesKeepTheirValuesInClear) {
  RecordingEncrypt encrypt;
  EncryptDict encryptDict;
  encryptDict.Add("O", new CStringObject("owner"));
  // The entries of this dictionary are needed to derive the key, so a reader must be able to read
  // them before it can decrypt anything.
  EXPECT_EQ(Written([&](CStream& s) { s.Write(&encryptDict, &encrypt); }), "<<\n/O (owner)\n>>");
  EXPECT_EQ(encrypt.keys, 0);

  SignatureDict signature;
  const uint8_t zeros[4] = {};
  signature.Add("Contents", new CBinaryObject(zeros, 4));
  auto* range = new CArrayObject();
  range->Add(0);
  range->Add(100);
  signature.Add("ByteRange", range);
  signature.Add("Name", new CStringObject("me"));
  const std::string text = Written([&](CStream& s) { s.Write(&signature, &encrypt); });
  // Keys come out sorted, not in the order added. Name alone passes through the cipher and so
  // turns into hex, 6D 65 for "me".
  EXPECT_EQ(text, "<<\n/ByteRange [ 0 100 ]\n/Contents <00000000>\n/Name <6D65>\n>>");
  EXPECT_EQ(encrypt.seen, "me");
  // Offsets are half-open and include the value's own delimiters. The stream starts at 0, so they
  // index the text directly: ByteRange begins after 3 + 11 characters and spans 14 to 23, Contents
  // spans 34 to 44.
  const auto contents = signature.offsets.at("Contents");
  EXPECT_EQ(text.substr(contents.first, contents.second - contents.first), "<00000000>");
  const auto byteRange = signature.offsets.at("ByteRange");
  EXPECT_EQ(text.substr(byteRange.first, byteRange.second - byteRange.first), "[ 0 100 ]");
}

/*
 * Checks the Base64 encoder and decoder against the coreutils program, a table of accepted and
 * refused texts, and fixed strings. The same codec is driven through three interfaces: vectors and
 * strings, buffers the caller supplies with a length passed both ways, and blocks the callee
 * allocates and the caller frees with delete[]. The encoding tests cover both layouts, one
 * unbroken line and lines of 76 characters.
 */
#include <tessel/Base64.h>

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>

#include <tessel/File.h>

#include <cstdio>
#include <memory>

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The coreutils base64 program, as an independent judge.
std::string CoreutilsBase64(const std::vector<uint8_t>& data, const std::string& folder) {
  const std::string input = folder + "/b64-input.bin";
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return "<no input file>";
  // An empty vector may have a null data(), so the write is skipped; fopen has already made the
  // empty file that base64 then reads.
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
  // With -w0 the program neither wraps nor ends its output with a newline, so the text compares
  // directly with the single-line layout.
  const std::string out = kel_test::RunCommand("/usr/bin/base64 -w0 '" + input + "'").output;
  std::remove(input.c_str());
  return out;
}

TEST(Base64, SingleLineEncodingMatchesCoreutils) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<uint8_t>(i * 37 + i / 7));
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp && *tmp ? tmp : "/tmp";
  // 0 to 3 cover the empty input and each padding length; 57 bytes fill exactly 76 characters, and
  // 58 give 80, the first length a wrapped layout would have to break.
  for (size_t length : {0u, 1u, 2u, 3u, 57u, 58u, 1000u}) {
    SCOPED_TRACE(length);
    const std::vector<uint8_t> part(data.begin(), data.begin() + length);
    EXPECT_EQ(NSBase64::Encode(part, NSBase64::B64_BASE64_FLAG_NOCRLF),
              CoreutilsBase64(part, folder));
  }
}

TEST(Base64, DefaultLayoutBreaksLinesAfter76CharactersAndRoundTrips) {
  // 199 bytes are 66 groups of three and one byte over: 67 groups, 268 characters, ending in "==".
  const std::vector<uint8_t> data(199, 0xAB);
  const std::string text = NSBase64::Encode(data);
  ASSERT_EQ(text.size(), static_cast<size_t>(NSBase64::Base64EncodeGetRequiredLength(199)));
  EXPECT_EQ(text.find("\r\n"), 76u);
  // The search resumes at 78, past the two characters of the first break, so the second break is
  // due at 154.
  EXPECT_EQ(text.find("\r\n", 78), 78u + 76u);
  EXPECT_EQ(text.substr(text.size() - 2), "==");
  std::vector<uint8_t> back;
  ASSERT_TRUE(NSBase64::Decode(text, back));
  EXPECT_EQ(back, data);
}

TEST(Base64, DecodesOrRejectsByTable) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;
  } cases[] = {
      {"", true, ""},
      {"TWFu", true, "Man"},
      {"TWE=", true, "Ma"},
      {"TQ==", true, "M"},
      {"TWE", true, "Ma"},          // padding left out
      {"TW\r\nFu\n", true, "Man"},  // line breaks as signature values carry them
      {" T W\tF u ", true, "Man"},  // blanks and tabs
      {"TQ==\r\n", true, "M"},      // break after the padding
      {"T", false, ""},             // one lone character cannot be Base64
      {"TWFuT", false, ""},
      {"TW=u", false, ""},   // padding in the middle
      {"TQ===", false, ""},  // too much padding
      {"TWFu=", false, ""},  // padding where none belongs
      {"TW-u", false, ""},   // URL-safe alphabet is not this alphabet
      {"TW\x80u", false, ""},
      {"<Signature/>", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> out;
    EXPECT_EQ(NSBase64::Decode(std::string(c.text), out), c.ok);
    // The content of out is compared for accepted texts only; a refusal promises nothing about it
    // here.
    if (c.ok) {
      EXPECT_EQ(out, Bytes(c.bytes));
    }
  }
}

TEST(Base64, CallerBufferFormsRefuseTooSmallBuffers) {
  const uint8_t data[] = {'a', 'b', 'c', 'd'};
  uint8_t buffer[16];
  int length = NSBase64::Base64EncodeGetRequiredLength(4, 0);
  EXPECT_EQ(length, 8);
  // The length goes in as the buffer's capacity and comes out as the count written, so each call
  // gets a variable of its own. One short of the 8 needed must fail.
  int small = length - 1;
  EXPECT_FALSE(NSBase64::Base64Encode(data, 4, buffer, &small, 0));
  ASSERT_TRUE(NSBase64::Base64Encode(data, 4, buffer, &length, 0));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "YWJjZA==");

  int decoded = NSBase64::Base64DecodeGetRequiredLength(8);
  ASSERT_GE(decoded, 4);
  uint8_t out[16];
  ASSERT_TRUE(NSBase64::Base64Decode("YWJjZA==", 8, out, &decoded));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), decoded), "abcd");
  int tiny = 3;
  EXPECT_FALSE(NSBase64::Base64Decode("YWJjZA==", 8, out, &tiny));
}

TEST(Base64, ConverterBlocksAreOwnedByCallerAndFlagsChooseLayout) {
  const std::vector<uint8_t> data(60, 'x');
  char* text = nullptr;
  int textLength = 0;
  ASSERT_TRUE(NSFile::CBase64Converter::Encode(data.data(), 60, text, textLength, 2));
  const std::string single(text, textLength);
  EXPECT_EQ(single.find('\n'), std::string::npos);
  EXPECT_EQ(text[textLength], '\0');
  delete[] text;
  ASSERT_TRUE(NSFile::CBase64Converter::Encode(data.data(), 60, text, textLength, 0));
  EXPECT_NE(std::string(text, textLength).find("\r\n"), std::string::npos);

  unsigned char* bytes = nullptr;
  int byteLength = 0;
  ASSERT_TRUE(NSFile::CBase64Converter::Decode(text, textLength, bytes, byteLength));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + byteLength), data);
  delete[] text;
  delete[] bytes;
  // bytes still holds the address freed above, so the null check below proves that a failed decode
  // resets the pointer.
  EXPECT_FALSE(NSFile::CBase64Converter::Decode("no base64!", 10, bytes, byteLength));
  EXPECT_EQ(bytes, nullptr);
}

}  // namespace

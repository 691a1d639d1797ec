/*
 * Checks conversion between wide strings and UTF-8 both ways, first with characters of one to four
 * bytes, then with input and buffers that must be refused.
 */
#include <win/processenv.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextConversion, RoundTripsEveryPlaneThroughTheAnsiCodePage) {
  const std::wstring text = L"a\x00e9\x4e2d\x1F600z";
  int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(n, 1 + 2 + 3 + 4 + 1 + 1);  // terminator included
  std::string utf8(static_cast<size_t>(n), '\0');
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, utf8.data(), n, nullptr, nullptr), n);
  EXPECT_EQ(utf8, std::string("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80z", 12));
  // Twelve units are more than the six that come back (five characters and the terminator), so the
  // comparison below goes through c_str() to drop the unused tail.
  std::wstring back(static_cast<size_t>(n), L'\0');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, back.data(), n), 6);
  EXPECT_EQ(std::wstring(back.c_str()), text);
}

TEST(TextConversion, RejectsMalformedInputAndShortBuffers) {
  // In order: a lead byte without its continuation, an overlong slash, the surrogate U+D800,
  // U+110000 just past the last code point, and a byte UTF-8 never uses.
  const char* bad[] = {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"};
  wchar_t out[8];
  for (const char* b : bad) {
    SCOPED_TRACE(b);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, b, -1, out, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  }
  const wchar_t lone[] = {0xD800, 0};
  char buf[8];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, buf, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"abcdef", -1, buf, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"a", -1, buf, 8, nullptr, nullptr), 0);
}

}  // namespace

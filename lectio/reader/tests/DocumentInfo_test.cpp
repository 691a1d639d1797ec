/*
 * Checks two text helpers on literal inputs: PDF dates rewritten as ISO dates, and strings quoted
 * and escaped for JSON.
 */
#include "reader/DocumentInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(DocumentInfoDate, FixedPositionsAndTheOffsetSign) {
  struct Case {
    const wchar_t* pdf;
    const wchar_t* iso;
  };
  // The x passes through unchecked, Z becomes a plus sign, and milliseconds are fixed at 000.
  const Case cases[] = {
      {L"D:20230115123456+03'00'", L"2023-01-15T12:34:56.000+03:00"},
      {L"D:20230115123456-05'30'", L"2023-01-15T12:34:56.000-05:30"},
      {L"D:20230115123456Z00'00'", L"2023-01-15T12:34:56.000+00:00"},
      {L"D:2023011512345x+03'00", L"2023-01-15T12:34:5x.000+03:00"},  // 22 characters
      {L"D:20230115123456+03'0", L""},                                // 21: left out
      {L"D:20230115", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoDateFromPdfDate(c.pdf), c.iso) << c.pdf;
}

TEST(DocumentInfoJsonString, EscapesQuotesBackslashesAndControls) {
  std::wstring out;
  // The 8 counts characters after C++ unescaping; é must come out unescaped.
  AppendJsonString(out, std::wstring(L"a\"b\\c\x01\x1f\u00e9", 8));
  EXPECT_EQ(out, L"\"a\\\"b\\\\c\\u0001\\u001f\u00e9\"");
}

}  // namespace

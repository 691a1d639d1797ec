#include "content/xfa/PictureClause.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/GString.h"

namespace {

typedef GString* (*Formatter)(const GString*, const GString*);

struct Case {
  const char* value;
  const char* picture;
  std::string expected;
};

void expectFormats(Formatter format, const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Case& c = cases[i];
    GString value(c.value), picture(c.picture);
    std::unique_ptr<GString> out(format(&value, &picture));
    EXPECT_EQ(std::string(out->cstr(), out->length()), c.expected)
        << "value \"" << c.value << "\" picture \"" << c.picture << "\"";
  }
}

TEST(PictureClause, DatesAndTimes) {
  const Case cases[] = {
      {"2024-03-05T07:08:09", "date{DD.MM.YYYY}", "05.03.2024"},
      {"2024-03-05T07:08:09", "h:SS", "7:09"},
      {"2024-03-05Z", "DD.MM.YYYY", "2024-03-05Z"},
      {"20240305", "D/M/YY", "5/3/24"},
      {"2024-03-05", "YYYY-MM-DD", "2024-03-05"},
      // A run longer than its field starts a new one.
      {"2024-03-05", "DDD", "055"},
      {"2024-11-05", "MMM YYYYY", "1111 20242024"},
      {"2024-03-05T13:45:30", "HH:SS h hh", "13:30 1 01"},
      {"2024-03-05T00:00:00", "h", "12"},
      {"2024-03-05T12:30", "hh.SS", "12.00"},
      // Two-letter years only within 1930..2029.
      {"1929-01-01", "YY", "??"},
      {"1930-01-01", "YY", "30"},
      {"2029-01-01", "YY", "29"},
      {"2030-01-01", "YY", "??"},
      {"0099-01-01", "YYY", "0099"},
      // Missing parts are 0; a missing month leaves out the day.
      {"2024", "DD.MM.YYYY", "00.00.2024"},
      {"2024-07", "D M", "0 7"},
      {"2024-07-04T09", "HH:SS", "09:00"},
      // Quoted and escaped text; other characters are ignored; minutes are not shown.
      {"2024-03-05", "'Day' DD 'o''clock' \\u0041\\u0100\\x", "Day 05 o'clock Ax"},
      {"2024-03-05T07:08:09", "date(en_US){MM/DD/YYYY}", "03/05/2024"},
      {"2024-03-05", "abcDQ", "5"},
      // Values that are not dates come back unchanged.
      {"24-03-05", "YYYY", "24-03-05"},
      {"2024-03-05T7:08", "HH", "2024-03-05T7:08"},
      {"2024-03-05T07:08:09+01:00", "HH", "2024-03-05T07:08:09+01:00"},
      {"", "YYYY", ""},
      // Past the four-digit year or two-digit fields the value is no date either.
      {"99999-01-01", "YYYY", "99999-01-01"},
      {"2024-123-05", "MM", "2024-123-05"},
  };
  expectFormats(formatDateTimePicture, cases, sizeof cases / sizeof cases[0]);
}

TEST(PictureClause, Numbers) {
  const Case cases[] = {
      {"-1234.5", "num{S9,999.99}", "-1,234.50"},
      {"-1234.5", "zzz9.zz", "1234.5"},
      {"5", "999", "005"},
      {"1234.5", "S9,999.99", " 1,234.50"},
      {"1234.5", "s9,999.99", "1,234.50"},
      {"+7", "s9", "7"},
      // Positions the value does not fill: 9 zero, Z space, z and 8 nothing.
      {"5", "ZZ9", "  5"},
      {"5", "zz9", "5"},
      {"5", "889", "5"},
      // A separator shows only after a digit has been written.
      {"5", "z,zz9", "5"},
      {"5", "9,999", "0,005"},
      {"1234567", "z,zzz,zz9", "1,234,567"},
      // Integer digits beyond the picture are dropped; fraction digits cut, not rounded.
      {"123456", "999", "456"},
      {"1.999", "9.99", "1.99"},
      // Fraction: 8 shows written zeros, 9 pads, z nothing; the point goes before a z
      // only when the value has significant fraction digits.
      {"1.50", "9.888", "1.50"},
      {"1.5", "9.888", "1.5"},
      {"1.500", "9.8888", "1.500"},
      {"2", "9.zz", "2"},
      {"2.0", "9.zz", "2"},
      {"2", "9.99", "2.00"},
      {"2", "9.ZZ", "2."},
      {"0.25", "z9.99' %'", "0.25 %"},
      {"42", "'EUR '-9/9:", "EUR -4/2:"},
      {"", "999", ""},
      {"-", "S9", "-0"},
      {"abc", "99999", "00abc"},
  };
  expectFormats(formatNumericPicture, cases, sizeof cases / sizeof cases[0]);
}

TEST(PictureClause, TextPatterns) {
  const Case cases[] = {
      {"12345", "999-99", "123-45"},
      {"123", "999-99", "123"},
      {"A1B2C3", "text{A9 A9 A9}", "A1 B2 C3"},
      {"K2X9", "X0-AO", "K2-X9"},
      {"ABCDEFG", "999", "ABC"},
      {"5551234", "'('999') '999-9999", "5551234"},
      {"5551234567", "'('999') '999-9999", "(555) 123-4567"},
      {"12", "9q9", "12"},
      {"", "999", ""},
  };
  expectFormats(formatTextPicture, cases, sizeof cases / sizeof cases[0]);
}

}  // namespace

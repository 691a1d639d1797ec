/*
 * Checks how document information is stored and read back: dates are validated before they are
 * written in PDF form, text is held as Unicode, and XMP dates get their own format. The
 * dictionaries are built without a cross-reference table and examined either through their getters
 * or as serialised bytes.
 */
#include "document/Info.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "objects/Xref.h"

using namespace Scribo;

namespace {

TDate Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  TDate date;
  date.nYear = year;
  date.nMonth = month;
  date.nDay = day;
  date.nHours = hour;
  date.nMinutes = minute;
  date.nSeconds = second;
  return date;
}

}  // namespace

TEST(InfoDict, WritesOnlyValidDatesInPdfDateForm) {
  // The years cover the leap rule: 2100 is divisible by 100 but not by 400, so it has no 29
  // February, while 2000 has one. Year 12345 keeps its last four digits, 2345, as the PDF form has
  // room for four.
  const struct {
    TDate date;
    const char* written;  // null: nothing written
  } rows[] = {
      {Date(2023, 2, 29), nullptr},    {Date(2024, 2, 29), "D:20240229000000+00'00'"},
      {Date(2100, 2, 29), nullptr},    {Date(2000, 2, 29), "D:20000229000000+00'00'"},
      {Date(2024, 4, 31), nullptr},    {Date(2024, 13, 1), nullptr},
      {Date(2024, 1, 1, 24), nullptr}, {Date(12345, 6, 7, 8, 9, 10), "D:23450607080910+00'00'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.date.nYear * 10000 + row.date.nMonth * 100 + row.date.nDay);
    // A new dictionary for each row, so a date from an earlier row cannot pass for one that was
    // refused.
    CInfoDict info(nullptr);
    info.SetDate(InfoCreationDate, row.date);
    CObjectBase* value = info.Get("CreationDate");
    if (!row.written) {
      EXPECT_EQ(value, nullptr);
      continue;
    }
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(ScriboTest::Serialised(value), std::string("(") + row.written + ")");
  }
}

TEST(InfoDict, TextKeysAreUnicodeAndDateKeysIgnoreText) {
  CInfoDict info(nullptr);
  info.SetInfo(InfoTitle, "R\xC3\xA9sum\xC3\xA9");
  info.SetInfo(InfoCreationDate, "not a date");
  EXPECT_STREQ(info.GetInfo(InfoTitle), "R\xC3\xA9sum\xC3\xA9");
  EXPECT_EQ(info.GetInfo(InfoCreationDate), nullptr);
  EXPECT_EQ(info.GetInfo(InfoAuthor), nullptr);
  // The UTF-8 input is stored as UTF-16 with the byte order mark FE FF; the zero high byte of R
  // comes out as the octal escape \000.
  EXPECT_EQ(ScriboTest::Serialised(&info).substr(0, 18), "<<\n/Title (\xFE\xFF\\000R");
}

TEST(InfoDict, XmpDatesUseTwoDigitFields) {
  EXPECT_EQ(CInfoDict::FormatXmpDate(Date(2024, 3, 5, 7, 8, 9)), "2024-03-05T07:08:09+00:00");
  // The year is not padded: 999 stays three digits.
  EXPECT_EQ(CInfoDict::FormatXmpDate(Date(999, 12, 31, 23, 59, 59)), "999-12-31T23:59:59+00:00");
}

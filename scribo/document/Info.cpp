/*
 * Maintains the document information dictionary and formats its dates. Text entries go through
 * SetInfo and dates through SetTime or SetDate, all using one key table indexed by EInfoType.
 * SetTime takes the time from a replaceable clock, and SetDate writes only dates that pass
 * IsValid. An existing dictionary can also be read from XML, in which case it keeps the object
 * number it was registered under.
 */
#include "document/Info.h"

#include <ctime>

#include "objects/Utils.h"
#include "objects/Xref.h"
#include "xml/ObjectFromXml.h"

namespace Scribo {
namespace {

// Indexed by EInfoType, so the order must match that enum: the two dates first, then the texts
// from Author to Keywords.
const char* const kInfoKeys[] = {"CreationDate", "ModDate", "Author",  "Creator",
                                 "Producer",     "Title",   "Subject", "Keywords"};

TDate SystemNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  TDate date;
  // std::tm counts years from 1900 and months from 0.
  date.nYear = utc.tm_year + 1900;
  date.nMonth = utc.tm_mon + 1;
  date.nDay = utc.tm_mday;
  date.nHours = utc.tm_hour;
  date.nMinutes = utc.tm_min;
  date.nSeconds = utc.tm_sec;
  return date;
}

// Shared by the whole program; a null clock passed to SetInfoClockForTests brings back the system
// time.
InfoClock g_clock = &SystemNow;

void AppendDigits(std::string& out, int64_t value, int digits) {
  char buffer[16];
  // The extra place is for the terminating zero that the append below needs.
  UtilsUIToA(buffer, value, digits + 1);
  out += buffer;
}

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(int32_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

}  // namespace

void SetInfoClockForTests(InfoClock clock) {
  g_clock = clock ? clock : &SystemNow;
}

TDate TDate::Now() {
  return g_clock();
}

// February 29 passes only in a leap year, and a leap second (60) is refused.
bool TDate::IsValid() const {
  if (nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31) return false;
  if (nHours < 0 || nHours > 23 || nMinutes < 0 || nMinutes > 59) return false;
  if (nSeconds < 0 || nSeconds > 59 || nZoneHours > 23 || nZoneMinutes > 59) return false;
  if ((nMonth == 4 || nMonth == 6 || nMonth == 9 || nMonth == 11) && nDay > 30) return false;
  if (nMonth == 2 && (nDay > 29 || (nDay == 29 && !IsLeapYear(nYear)))) return false;
  return true;
}

void TDate::AppendXmpDate(std::string& out) const {
  char year[16];
  UtilsIToA(year, nYear, year + sizeof(year));
  out += year;
  out += '-';
  AppendDigits(out, nMonth, 2);
  out += '-';
  AppendDigits(out, nDay, 2);
  out += 'T';
  AppendDigits(out, nHours, 2);
  out += ':';
  AppendDigits(out, nMinutes, 2);
  out += ':';
  AppendDigits(out, nSeconds, 2);
  out += "+00:00";
}

CInfoDict::CInfoDict(CXref* xref) {
  const CXrefRegistration registration(xref, this);
}

CInfoDict::CInfoDict(CXref* xref, const std::wstring& xml) {
  const CXrefRegistration registration(xref, this);
  if (!registration || xml.empty()) return;
  // The number and generation are saved before reading and put back afterwards, so that whatever
  // the XML contains, the dictionary keeps the identity its section gave it.
  const uint32_t number = GetObjId();
  const uint32_t generation = GetGenNo();
  m_bReadWhole = ReadObjectFromXml(this, xml);
  SetRef(number, generation);
}

void CInfoDict::SetInfo(EInfoType type, const char* value) {
  // The two date types lie below InfoAuthor and are turned away here; they can only be set as
  // formatted dates.
  if (type < InfoAuthor || type > InfoKeyWords) return;
  Add(kInfoKeys[type], new CStringObject(value, true));
}

const char* CInfoDict::GetInfo(EInfoType type) const {
  if (type < InfoCreationDate || type > InfoKeyWords) return nullptr;
  CObjectBase* value = Get(kInfoKeys[type]);
  if (!value || value->GetType() != object_type_STRING) return nullptr;
  return reinterpret_cast<const char*>(static_cast<CStringObject*>(value)->GetString());
}

void CInfoDict::SetTime(EInfoType type) {
  if (type != InfoCreationDate && type != InfoModaDate) return;
  // The clock is read once, so the entry and m_oDate hold the same moment.
  const TDate now = TDate::Now();
  SetDate(type, now);
  m_oDate = now;
}

void CInfoDict::SetDate(EInfoType type, const TDate& date) {
  if (type != InfoCreationDate && type != InfoModaDate) return;
  // An invalid date leaves an earlier entry as it was.
  if (!date.IsValid()) return;
  std::string text;
  date.AppendPdfDate(text);
  Add(kInfoKeys[type], new CStringObject(text.c_str()));
}

// Example: 2024-11-23 14:35:52 with zone 10:30 gives D:20241123143552+10'30'.
void TDate::AppendPdfDate(std::string& out) const {
  out += "D:";
  AppendDigits(out, nYear, 4);
  AppendDigits(out, nMonth, 2);
  AppendDigits(out, nDay, 2);
  AppendDigits(out, nHours, 2);
  AppendDigits(out, nMinutes, 2);
  AppendDigits(out, nSeconds, 2);
  out += '+';
  AppendDigits(out, nZoneHours, 2);
  out += '\'';
  AppendDigits(out, nZoneMinutes, 2);
  out += '\'';
}

std::string CInfoDict::FormatXmpDate(const TDate& date) {
  std::string text;
  date.AppendXmpDate(text);
  return text;
}

}  // namespace Scribo

// The Info dictionary with its dates in PDF date form, and the date record the XMP metadata
// reuses.
#pragma once

#include <cstdint>
#include <string>

#include "objects/Objects.h"

namespace Scribo {

class CXref;

// year, month (1..12), day, hour, minute, second, zone hours, zone minutes.
struct TDate {
  int32_t nYear = 0;
  int32_t nMonth = 0;
  int32_t nDay = 0;
  int32_t nHours = 0;
  int32_t nMinutes = 0;
  int32_t nSeconds = 0;
  int32_t nZoneHours = 0;
  int32_t nZoneMinutes = 0;

  // Appends 2024-03-05T07:08:09+00:00.
  void AppendXmpDate(std::string& out) const;
  // Appends D:20240305070809+00'00' (numbers cut to their lowest digits).
  void AppendPdfDate(std::string& out) const;
  // Whether the record names a real date and time.
  bool IsValid() const;
  // The current UTC time with zone 0.
  static TDate Now();
};

enum EInfoType {
  InfoCreationDate = 0,
  InfoModaDate = 1,
  InfoAuthor = 2,
  InfoCreator = 3,
  InfoProducer = 4,
  InfoTitle = 5,
  InfoSubject = 6,
  InfoKeyWords = 7,
};

// Where the current time comes from; tests set a fixed clock so dates are known.
using InfoClock = TDate (*)();
void SetInfoClockForTests(InfoClock clock);

class CInfoDict : public CDictObject {
 public:
  // Registers itself in the section.
  explicit CInfoDict(CXref* xref);
  // Registered in the section and filled from the reader's XML of an existing file's Info
  // (empty text: an empty dictionary). The object keeps the section's number. ReadWhole()
  // answers false when the text did not parse or held a value the object cannot keep whole.
  CInfoDict(CXref* xref, const std::wstring& xml);
  bool ReadWhole() const { return m_bReadWhole; }

  // Text keys (2..7) as a Unicode string from UTF-8; the date keys 0 and 1 are ignored.
  void SetInfo(EInfoType type, const char* value);
  // The bytes of the key's value when it is a string, else null.
  const char* GetInfo(EInfoType type) const;
  // Sets a date key (0 or 1) to the current UTC time and keeps the record.
  void SetTime(EInfoType type);
  // Writes a valid record as D:YYYYMMDDHHmmSS+HH'mm'; an invalid one writes nothing.
  void SetDate(EInfoType type, const TDate& date);
  TDate GetDate() const { return m_oDate; }
  TDate GetTime() const { return m_oDate; }
  static std::string FormatXmpDate(const TDate& date);

 private:
  TDate m_oDate;
  bool m_bReadWhole = true;
};

}  // namespace Scribo

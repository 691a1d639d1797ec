// A fixed clock for Scribo's tests: dates written by the document are known answers.
#pragma once

#include "document/Info.h"

namespace ScriboTest {

// 5 March 2024, 07:08:09 UTC.
inline Scribo::TDate FixedClock() {
  Scribo::TDate date;
  date.nYear = 2024;
  date.nMonth = 3;
  date.nDay = 5;
  date.nHours = 7;
  date.nMinutes = 8;
  date.nSeconds = 9;
  return date;
}

}  // namespace ScriboTest

#include <cstring>

#include "content/StandardFontTables.h"

namespace {

struct Alias {
  const char* alias;
  const char* standardName;
};

// Sorted by alias in byte order, for the halving search.
const Alias aliases[] = {
    {"Arial", "Helvetica"},
    {"Arial,Bold", "Helvetica-Bold"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"},
    {"Arial,Italic", "Helvetica-Oblique"},
    {"Arial-Bold", "Helvetica-Bold"},
    {"Arial-BoldItalic", "Helvetica-BoldOblique"},
    {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"Arial-BoldMT", "Helvetica-Bold"},
    {"Arial-Italic", "Helvetica-Oblique"},
    {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"ArialMT", "Helvetica"},
    {"Courier", "Courier"},
    {"Courier,Bold", "Courier-Bold"},
    {"Courier,BoldItalic", "Courier-BoldOblique"},
    {"Courier,Italic", "Courier-Oblique"},
    {"Courier-Bold", "Courier-Bold"},
    {"Courier-BoldOblique", "Courier-BoldOblique"},
    {"Courier-Oblique", "Courier-Oblique"},
    {"CourierNew", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"},
    {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNew-Bold", "Courier-Bold"},
    {"CourierNew-BoldItalic", "Courier-BoldOblique"},
    {"CourierNew-Italic", "Courier-Oblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"},
    {"CourierNewPS-BoldMT", "Courier-Bold"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"},
    {"CourierNewPSMT", "Courier"},
    {"Helvetica", "Helvetica"},
    {"Helvetica,Bold", "Helvetica-Bold"},
    {"Helvetica,BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica,Italic", "Helvetica-Oblique"},
    {"Helvetica-Bold", "Helvetica-Bold"},
    {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
    {"Helvetica-BoldOblique", "Helvetica-BoldOblique"},
    {"Helvetica-Italic", "Helvetica-Oblique"},
    {"Helvetica-Oblique", "Helvetica-Oblique"},
    {"Symbol", "Symbol"},
    {"Symbol,Bold", "Symbol"},
    {"Symbol,BoldItalic", "Symbol"},
    {"Symbol,Italic", "Symbol"},
    {"Times-Bold", "Times-Bold"},
    {"Times-BoldItalic", "Times-BoldItalic"},
    {"Times-Italic", "Times-Italic"},
    {"Times-Roman", "Times-Roman"},
    {"TimesNewRoman", "Times-Roman"},
    {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRoman-Bold", "Times-Bold"},
    {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRoman-Italic", "Times-Italic"},
    {"TimesNewRomanPS", "Times-Roman"},
    {"TimesNewRomanPS-Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"},
    {"TimesNewRomanPS-Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"},
    {"TimesNewRomanPSMT", "Times-Roman"},
    {"TimesNewRomanPSMT,Bold", "Times-Bold"},
    {"TimesNewRomanPSMT,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPSMT,Italic", "Times-Italic"},
    {"ZapfDingbats", "ZapfDingbats"},
};
constexpr int aliasCount = sizeof(aliases) / sizeof(aliases[0]);
// A new alias must raise this number too. The check covers the count but not the order, which has
// to be kept by hand: a comma sorts before a hyphen, and a hyphen before letters.
static_assert(aliasCount == 65, "one row per alias");

}  // namespace

// Matches the whole name, case included; name may not be null. "Arial-Black" ends the search at
// "Arial,Italic", the last alias sorting before it, and the final comparison turns that into null.
// The result is a string literal, so nobody frees it.
const char* findStandardFontAlias(const char* name) {
  int lo = 0;
  int hi = aliasCount;
  // Narrows to one row, the last whose alias does not sort after name. A name before the first
  // alias leaves lo at 0, so equality is still tested after the loop.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (std::strcmp(name, aliases[mid].alias) < 0)
      hi = mid;
    else
      lo = mid;
  }
  return std::strcmp(name, aliases[lo].alias) == 0 ? aliases[lo].standardName : nullptr;
}

// Adds a family base (0 Courier, 4 Helvetica, 8 Times), 2 for bold and 1 for italic. Flags 0x42
// give 8 + 1 = 9, Times-Italic.
int standardSubstituteIndex(int flags) {
  // The fixed-pitch bit is tested first, so flags with both low bits set give Courier rather than
  // Times.
  const int family = (flags & 1) ? 0 : (flags & 2) ? 8 : 4;
  return family + ((flags & 0x40000) ? 2 : 0) + ((flags & 0x40) ? 1 : 0);
}

// The metrics rows are in alphabetical order, so they are rearranged here to suit the index: 1
// means Courier-Oblique, which is row 3. Reordering standardFontMetrics breaks these numbers.
StandardFontMetrics* const standardSubstituteMetrics[12] = {
    &standardFontMetrics[0],  &standardFontMetrics[3],  &standardFontMetrics[1],
    &standardFontMetrics[2],  &standardFontMetrics[4],  &standardFontMetrics[7],
    &standardFontMetrics[5],  &standardFontMetrics[6],  &standardFontMetrics[12],
    &standardFontMetrics[11], &standardFontMetrics[9],  &standardFontMetrics[10],
};

// Entry for entry the same fonts as standardSubstituteMetrics.
const char* const standardSubstituteNames[12] = {
    "Courier",   "Courier-Oblique",   "Courier-Bold", "Courier-BoldOblique",
    "Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Italic",    "Times-Bold",   "Times-BoldItalic",
};

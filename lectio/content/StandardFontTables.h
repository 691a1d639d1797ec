// Metrics of the fourteen standard fonts: glyph widths, ascent, descent and box,
// the alias names that stand for them, and the substitute chosen from a font
// descriptor's flags.
//
// Lifetime: the settings object builds the width tables first thing
// (initStandardFontTables) and frees them last (freeStandardFontTables); no
// width lookup may come outside that span. Everything else is static data.
// Thread: no locks; the tables are read-only between the two calls.
#ifndef LECTIO_CONTENT_STANDARDFONTTABLES_H
#define LECTIO_CONTENT_STANDARDFONTTABLES_H

#include <vector>

#include "content/BuiltinEncodings.h"

struct StandardFontWidthEntry {
  const char* name;
  unsigned short width;
};

// Glyph widths of one standard font, hashed by glyph name (nameHash, as many buckets as
// entries). The entries are static; the buckets are built.
class StandardFontWidths {
 public:
  StandardFontWidths(const StandardFontWidthEntry* entries, int count);
  StandardFontWidths(const StandardFontWidths&) = delete;
  StandardFontWidths& operator=(const StandardFontWidths&) = delete;

  // The glyph's advance width in thousandths of an em; false with width 0 when the
  // name is not in the table.
  bool getWidth(const char* glyphName, unsigned short* width) const;
  int size() const { return count_; }
  const StandardFontWidthEntry& entry(int i) const { return entries_[i]; }

 private:
  const StandardFontWidthEntry* entries_;
  int count_;
  std::vector<int> heads_;  // first entry of each bucket, -1 for none
  std::vector<int> next_;   // next entry in the same bucket, -1 at the end
};

struct StandardFontMetrics {
  const char* name;
  const char* const* baseEncoding;
  short missingWidth;
  short ascent;
  short descent;
  short box[4];
  StandardFontWidths* widths;  // null outside init/free
};

// The fourteen rows, Courier to ZapfDingbats in name order.
extern StandardFontMetrics standardFontMetrics[14];

void initStandardFontTables();
void freeStandardFontTables();

// The width table of a standard font by its name ("Helvetica", "Times-Bold", ...),
// or null when the name is not one of the fourteen or the tables are not built.
// Borrowed.
const StandardFontWidths* standardFontWidthTable(const char* fontName);

// The standard font an alias stands for ("Arial,BoldItalic" gives
// "Helvetica-BoldOblique"), searched by halving over the sorted aliases; null when
// the name is not an alias. The caller removes spaces first.
const char* findStandardFontAlias(const char* name);

// The substitute for a font descriptor's flags (fixed pitch 1, serif 2, italic
// 0x40, bold 0x40000), as an index 0..11 into the two tables below.
int standardSubstituteIndex(int flags);
extern StandardFontMetrics* const standardSubstituteMetrics[12];
extern const char* const standardSubstituteNames[12];

#endif  // LECTIO_CONTENT_STANDARDFONTTABLES_H

/*
 * Holds the metrics of the 14 standard fonts and builds a hashed glyph-width table for each. The
 * widths pointers are null until initStandardFontTables runs and again after
 * freeStandardFontTables. The rows are process-wide and take no lock here, so building and freeing
 * must not overlap with lookups.
 */
#include "content/StandardFontTables.h"

#include <cstring>

#include "content/StandardFontWidthsData_p.h"
#include "core/NameHash.h"

namespace {

// The count is kept by address and read when the tables are built.
struct WidthSource {
  const StandardFontWidthEntry* entries;
  const int* count;
};

// In the order of the metrics rows.
const WidthSource widthSources[14] = {
    {widthCourier, &widthCourierCount},
    {widthCourierBold, &widthCourierBoldCount},
    {widthCourierBoldOblique, &widthCourierBoldObliqueCount},
    {widthCourierOblique, &widthCourierObliqueCount},
    {widthHelvetica, &widthHelveticaCount},
    {widthHelveticaBold, &widthHelveticaBoldCount},
    {widthHelveticaBoldOblique, &widthHelveticaBoldObliqueCount},
    {widthHelveticaOblique, &widthHelveticaObliqueCount},
    {widthSymbol, &widthSymbolCount},
    {widthTimesBold, &widthTimesBoldCount},
    {widthTimesBoldItalic, &widthTimesBoldItalicCount},
    {widthTimesItalic, &widthTimesItalicCount},
    {widthTimesRoman, &widthTimesRomanCount},
    {widthZapfDingbats, &widthZapfDingbatsCount},
};

}  // namespace

// Chains entries by index: heads_ gives the first entry of a bucket, next_ the one after it, and
// -1 ends the chain. The entries are referred to, not copied, so they must outlive the table.
StandardFontWidths::StandardFontWidths(const StandardFontWidthEntry* entries, int count)
    : entries_(entries), count_(count), heads_(count, -1), next_(count, -1) {
  for (int i = 0; i < count; ++i) {
    const unsigned bucket = nameHash(entries[i].name) % static_cast<unsigned>(count);
    // Inserts at the front: if entries 2 and 5 share a bucket, its head is 5, next_[5] is 2 and
    // next_[2] is -1. Of two equal names the later one is therefore found.
    next_[i] = heads_[bucket];
    heads_[bucket] = i;
  }
}

bool StandardFontWidths::getWidth(const char* glyphName, unsigned short* width) const {
  *width = 0;
  // An empty table has no buckets, and the modulo below would divide by zero.
  if (count_ <= 0 || !glyphName) return false;
  const unsigned bucket = nameHash(glyphName) % static_cast<unsigned>(count_);
  for (int i = heads_[bucket]; i >= 0; i = next_[i]) {
    // Different names can share a bucket, so the name itself decides.
    if (!std::strcmp(entries_[i].name, glyphName)) {
      *width = entries_[i].width;
      return true;
    }
  }
  return false;
}

// Row order is relied on twice: widthSources pairs with it by index, and standardSubstituteMetrics
// picks rows by number.
StandardFontMetrics standardFontMetrics[14] = {
    {"Courier", standardEncodingNames, 600, 629, -157, {-23, -250, 715, 805}, nullptr},
    {"Courier-Bold", standardEncodingNames, 600, 629, -157, {-113, -250, 749, 801}, nullptr},
    {"Courier-BoldOblique", standardEncodingNames, 600, 629, -157, {-57, -250, 869, 801}, nullptr},
    {"Courier-Oblique", standardEncodingNames, 600, 629, -157, {-27, -250, 849, 805}, nullptr},
    {"Helvetica", standardEncodingNames, 0, 718, -207, {-166, -225, 1000, 931}, nullptr},
    {"Helvetica-Bold", standardEncodingNames, 0, 718, -207, {-170, -228, 1003, 962}, nullptr},
    {"Helvetica-BoldOblique", standardEncodingNames, 0, 718, -207, {-174, -228, 1114, 962}, nullptr},
    {"Helvetica-Oblique", standardEncodingNames, 0, 718, -207, {-170, -225, 1116, 931}, nullptr},
    {"Symbol", symbolEncodingNames, 0, 1010, -293, {-180, -293, 1090, 1010}, nullptr},
    {"Times-Bold", standardEncodingNames, 0, 683, -217, {-168, -218, 1000, 935}, nullptr},
    {"Times-BoldItalic", standardEncodingNames, 0, 683, -217, {-200, -218, 996, 921}, nullptr},
    {"Times-Italic", standardEncodingNames, 0, 683, -217, {-169, -217, 1010, 883}, nullptr},
    {"Times-Roman", standardEncodingNames, 0, 683, -217, {-168, -218, 1000, 898}, nullptr},
    {"ZapfDingbats", zapfDingbatsEncodingNames, 0, 820, -143, {-1, -143, 981, 820}, nullptr},
};

// Can be run again without leaking, since each old table is deleted first; pointers obtained
// earlier from standardFontWidthTable then dangle.
void initStandardFontTables() {
  for (int i = 0; i < 14; ++i) {
    delete standardFontMetrics[i].widths;
    standardFontMetrics[i].widths =
        new StandardFontWidths(widthSources[i].entries, *widthSources[i].count);
  }
}

void freeStandardFontTables() {
  for (StandardFontMetrics& row : standardFontMetrics) {
    delete row.widths;
    // Cleared so that a second free, or a later build, does not delete the table twice.
    row.widths = nullptr;
  }
}

// Takes the exact standard name, so an alias must go through findStandardFontAlias first. Null
// means either an unknown name or tables not built.
const StandardFontWidths* standardFontWidthTable(const char* fontName) {
  for (const StandardFontMetrics& row : standardFontMetrics)
    if (!std::strcmp(row.name, fontName)) return row.widths;
  return nullptr;
}

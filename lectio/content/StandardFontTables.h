// Advance widths of the fourteen standard fonts and the WinAnsiEncoding glyph
// names, as the content interpreter's simple fonts and the annotation text writer
// use them.
//
// Lifetime: the settings object builds the width tables first thing
// (initStandardFontTables) and frees them last (freeStandardFontTables); no
// lookup may come outside that span. Thread: no locks; the tables are read-only
// between the two calls.
#ifndef LECTIO_CONTENT_STANDARDFONTTABLES_H
#define LECTIO_CONTENT_STANDARDFONTTABLES_H

class GHashTable;

void initStandardFontTables();
void freeStandardFontTables();

// The width table of a standard font by its base name ("Helvetica",
// "Times-Bold", ...), or null when the name is not one of the fourteen or the
// tables are not built. Borrowed.
const GHashTable* standardFontWidthTable(const char* fontName);

class StandardFontWidths {
 public:
  // The glyph's advance width in thousandths of an em; false with width 0 when the
  // name is not in the table.
  static bool getWidth(const GHashTable* table, const char* glyphName, unsigned short* width);
};

// Glyph name of each code under WinAnsiEncoding; null for codes 0 to 31.
extern const char* const winAnsiEncodingNames[256];

#endif  // LECTIO_CONTENT_STANDARDFONTTABLES_H

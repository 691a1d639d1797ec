// Glyph names defined by the font formats themselves: the standard Macintosh
// order of TrueType "post" tables and the standard strings and predefined
// charsets of compact (CFF) fonts. Static data; any thread may read them.
#ifndef LECTIO_CONTENT_FONT_FONTNAMETABLES_H
#define LECTIO_CONTENT_FONT_FONTNAMETABLES_H

const int macStandardGlyphCount = 258;
extern const char* const macStandardGlyphNames[macStandardGlyphCount];

// String ids (SIDs) below this count name a standard string.
const int cffStandardStringCount = 391;
extern const char* const cffStandardStrings[cffStandardStringCount];

// The ISOAdobe charset is the SIDs 0..228 in order.
const int cffISOAdobeCharsetCount = 229;
const int cffExpertCharsetCount = 166;
extern const unsigned short cffExpertCharset[cffExpertCharsetCount];
const int cffExpertSubsetCharsetCount = 87;
extern const unsigned short cffExpertSubsetCharset[cffExpertSubsetCharsetCount];

#endif  // LECTIO_CONTENT_FONT_FONTNAMETABLES_H

// Not part of the interface: the generated glyph widths of the standard fonts
// and the encodings read from the same metrics files.
#ifndef LECTIO_CONTENT_STANDARDFONTWIDTHSDATA_P_H
#define LECTIO_CONTENT_STANDARDFONTWIDTHSDATA_P_H

#include "content/StandardFontTables.h"

// Declares the raw width data that StandardFontWidths objects are built over: one array of glyph
// name and width pairs per standard font, each followed by its length, in the same name order as
// the rows of standardFontMetrics. StandardFontWidths keeps the pointer rather than a copy of the
// entries, so the arrays must outlive the tables built from them.
extern const StandardFontWidthEntry widthCourier[];
// The array above has no bound here, so sizeof cannot give its length to an includer. The count
// must match the array exactly, as it sets both the entries hashed and the number of buckets.
extern const int widthCourierCount;
extern const StandardFontWidthEntry widthCourierBold[];
extern const int widthCourierBoldCount;
extern const StandardFontWidthEntry widthCourierBoldOblique[];
extern const int widthCourierBoldObliqueCount;
extern const StandardFontWidthEntry widthCourierOblique[];
extern const int widthCourierObliqueCount;
extern const StandardFontWidthEntry widthHelvetica[];
extern const int widthHelveticaCount;
extern const StandardFontWidthEntry widthHelveticaBold[];
extern const int widthHelveticaBoldCount;
extern const StandardFontWidthEntry widthHelveticaBoldOblique[];
extern const int widthHelveticaBoldObliqueCount;
extern const StandardFontWidthEntry widthHelveticaOblique[];
extern const int widthHelveticaObliqueCount;
extern const StandardFontWidthEntry widthSymbol[];
extern const int widthSymbolCount;
extern const StandardFontWidthEntry widthTimesBold[];
extern const int widthTimesBoldCount;
extern const StandardFontWidthEntry widthTimesBoldItalic[];
extern const int widthTimesBoldItalicCount;
extern const StandardFontWidthEntry widthTimesItalic[];
extern const int widthTimesItalicCount;
extern const StandardFontWidthEntry widthTimesRoman[];
extern const int widthTimesRomanCount;
extern const StandardFontWidthEntry widthZapfDingbats[];
extern const int widthZapfDingbatsCount;

#endif  // LECTIO_CONTENT_STANDARDFONTWIDTHSDATA_P_H

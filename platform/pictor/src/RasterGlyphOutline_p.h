// Not part of the interface: a glyph's outline added to a cairo path from FreeType's outline,
// the path cairo_glyph_path adds point for point, without cairo keeping a path per glyph in
// its glyph cache (a page of CJK text holds thousands of glyphs, each filled once into the
// kept small-glyph coverage).
//
// Thread: any, on the cairo context's thread (the face is locked through cairo meanwhile).
// Failure: false, and cr's path untouched, when the font is no FreeType font or FreeType
// gives the glyph no outline (an error, a bitmap-only glyph); the caller then asks
// cairo_glyph_path, which handles those its own way.
#pragma once

#include <cairo.h>

namespace NSPictor {

// Appends the glyph's outline at device position (x, y) to cr's path (cr's matrix the
// identity), as cairo_glyph_path does for a font made by CScaledFonts (no hinting).
bool AppendGlyphOutline(cairo_t* cr, cairo_scaled_font_t* font, unsigned long gid, double x,
                        double y);

}  // namespace NSPictor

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

#include <cstdint>
#include <vector>

namespace NSPictor {

// One glyph's outline, loaded once and added at as many positions as wanted. Owner: the
// caller; it keeps no reference to the font.
class CGlyphOutline {
 public:
  // The glyph's outline from FreeType, as cairo_glyph_path takes it for a font made by
  // CScaledFonts (no hinting); false (nothing held) when FreeType gives none.
  bool Load(cairo_scaled_font_t* font, unsigned long gid);
  // Appends the outline held at device position (x, y) to cr's path (cr's matrix the
  // identity); false, and nothing added, when the position lies beyond cairo's fixed point.
  bool AddTo(cairo_t* cr, double x, double y) const;

  enum class Op : uint8_t { kMove, kLine, kCurve, kClose };
  struct Piece {
    Op op;
    int32_t p[6];  // cairo's fixed point (24.8), relative to the glyph's origin
  };

 private:
  std::vector<Piece> pieces_;
};

// Load and AddTo in one.
bool AppendGlyphOutline(cairo_t* cr, cairo_scaled_font_t* font, unsigned long gid, double x,
                        double y);

}  // namespace NSPictor

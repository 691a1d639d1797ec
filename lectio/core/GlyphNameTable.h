// The built-in glyph-name-to-Unicode pairs the reader settings start from: the
// printable ASCII characters named by themselves, then the single-code-point
// names of the Adobe Glyph List, and TeX's math glyph names. Static data; any
// thread may read it.
#ifndef LECTIO_CORE_GLYPHNAMETABLE_H
#define LECTIO_CORE_GLYPHNAMETABLE_H

struct GlyphNameUnicode {
  const char* name;
  unsigned unicode;
};

extern const GlyphNameUnicode builtinGlyphNames[];
extern const int builtinGlyphNameCount;

// Names of TeX's math glyphs that the Adobe Glyph List lacks; a name the list
// has keeps the list's code point.
extern const GlyphNameUnicode texMathGlyphNames[];
extern const int texMathGlyphNameCount;

#endif  // LECTIO_CORE_GLYPHNAMETABLE_H

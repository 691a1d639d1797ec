// The raster renderer's faces: cairo font faces over FreeType faces, by file and face index.
//
// Owner: one renderer, on its thread. The faces themselves are shared by every renderer of
// the process (a bounded cache, so the glyphs cairo rasterised for one page serve the
// next); a face lives until cairo drops its last reference to it. The FreeType library is
// shared too (with the font managers, SharedFreeType_p.h); faces are made and freed under its
// lock, and bytes a manager has just read are drawn with the face it hands on. Lock order:
// the shared cache's lock, then the handed faces' or the library's.
#pragma once

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NSPictor {

class CRasterFaces {
 public:
  CRasterFaces();
  ~CRasterFaces();
  CRasterFaces(const CRasterFaces&) = delete;
  CRasterFaces& operator=(const CRasterFaces&) = delete;

  // The face of `path` (null when FreeType cannot read it; the answer is remembered), read
  // from `program` (`length` bytes) when it is given, else from the file. The face stays
  // valid until Clear or the destructor.
  cairo_font_face_t* Face(const std::wstring& path, int faceIndex,
                          const std::shared_ptr<const unsigned char>& program = nullptr,
                          size_t length = 0);
  // The installed face fontconfig matches for a family name and style (bit 0 bold,
  // bit 1 italic); Liberation Sans when nothing matches the name.
  cairo_font_face_t* FaceByName(const std::wstring& name, long style);
  // True when the faces held should be dropped before another is made: a page of many
  // fonts would otherwise hold every one of them (and the programs in memory behind them).
  bool Full() const { return m_faces.size() >= kKept; }
  void Clear();

 private:
  static constexpr size_t kKept = 16;
  struct Held {
    cairo_font_face_t* face;  // one reference; null when FreeType could not read it
    const unsigned char* program;  // the bytes it was read from, null for a file
    size_t length;
  };
  std::map<std::pair<std::wstring, int>, Held> m_faces;
  std::map<std::pair<std::wstring, long>, std::pair<std::wstring, int>> m_byName;
};

// Scaled fonts by face and by the matrix from glyph space straight to device pixels, so
// glyphs are placed in device space and cairo's glyph caches are found again for every
// glyph of the same font, size and orientation. Unhinted, as the page's layout is.
class CScaledFonts {
 public:
  CScaledFonts();
  ~CScaledFonts();
  CScaledFonts(const CScaledFonts&) = delete;
  CScaledFonts& operator=(const CScaledFonts&) = delete;

  // The scaled font of `face` at `size` user units under `userToDevice` (null when cairo
  // refuses it or FreeType cannot size it: 2^16 device pixels to the em or more). Valid
  // until Clear or the destructor.
  cairo_scaled_font_t* Get(cairo_font_face_t* face, double size,
                           const cairo_matrix_t& userToDevice);
  // True when the next Get may have to drop the fonts already handed out (a page that keeps
  // changing sizes would otherwise hold every one of them).
  bool Full() const { return m_fonts.size() >= kKept; }
  void Clear();

 private:
  static constexpr size_t kKept = 512;
  using Key = std::pair<cairo_font_face_t*, std::array<double, 4>>;
  cairo_font_options_t* m_options;
  std::map<Key, cairo_scaled_font_t*> m_fonts;
  Key m_lastKey{};
  cairo_scaled_font_t* m_last = nullptr;
};

// Paints glyphs at device positions with cr's source and operator (cr's matrix the
// identity, `font` set on it); the path cr is building stays. Glyphs under kOutlineEm device
// pixels to the em are filled from their outlines with a fine tolerance: the glyph images
// FreeType makes flatten curves to a fixed fraction of a pixel, which at such sizes loses
// 2 to 4 % of a glyph's area and leaves small text lighter than its shape (above, 1 % at
// most). `small` keeps those fills per glyph and phase (null: each run filled as one path).
// Larger glyphs come from cairo's glyph cache, several times faster.
constexpr double kOutlineEm = 8;
class CSmallGlyphs;
void PaintGlyphs(cairo_t* cr, cairo_scaled_font_t* font, const cairo_glyph_t* glyphs, int count,
                 CSmallGlyphs* small);
// Device pixels within which any glyph of `font` has its ink around its origin.
double GlyphReach(cairo_scaled_font_t* font);
// The glyphs (device positions) whose ink can reach `box` (x0, y0, x1, y1), into `out`;
// answers their count.
int GlyphsReaching(cairo_scaled_font_t* font, const cairo_glyph_t* glyphs, int count,
                   const double box[4], std::vector<cairo_glyph_t>* out);
// The glyphs' outlines filled as one path (winding, tolerance 0.01 pixel); cr's path stays.
void FillGlyphOutlines(cairo_t* cr, const cairo_glyph_t* glyphs, int count);

}  // namespace NSPictor

// Small glyphs (under kOutlineEm device pixels to the em) painted from coverage kept per
// scaled font, glyph and quarter-pixel phase: each is filled from its outline once, as the
// outline path fills it, and a run's glyphs are added into one A8 raster painted in one mask,
// so neighbours sharing a pixel add up as they did when the run was one path.
//
// Owner: each thread has one its raster renderers share (OfThisThread), so that the pages a
// thread draws one after another make their glyphs once; tests make their own. Thread: the
// owner's. A font's face is referenced while its coverage is kept, so that another face
// made later at its address cannot take its coverage. Bound: the coverage kept is at most
// the bytes given at construction (entries counted with their overhead), of at most
// kMaxFonts fonts; past either everything kept is dropped and made again. A run's raster is
// at most kMaxRunPixels (and kMaxRunSide a side) and stays compact (CRunBox); a run beyond
// either is painted in parts. Failure: a glyph that cannot be kept (placed beyond
// kMaxPlace, or wider or taller than kMaxSide) is filled from its outline as before.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OwnedSurface_p.h"
#include "RasterGlyphOutline_p.h"
#include "RasterRunBox_p.h"

namespace NSPictor {

class CSmallGlyphs {
 public:
  static constexpr int kPhases = 4;  // sub-pixel positions a pixel, along each axis
  static constexpr int kMaxSide = 64;
  static constexpr int64_t kMaxRunPixels = int64_t(1) << 20;
  // A run's raster side at most (cairo refuses rasters past 32,767 a side).
  static constexpr int64_t kMaxRunSide = 8192;
  static constexpr double kMaxPlace = double(1 << 24);
  static constexpr uint64_t kEntryOverhead = 64, kFontOverhead = 256;
  static constexpr size_t kMaxFonts = 64;
  static constexpr uint64_t kThreadBytes = uint64_t(4) << 20;

  explicit CSmallGlyphs(uint64_t maxBytes) : maxBytes_(maxBytes) {}
  ~CSmallGlyphs() { Clear(); }
  CSmallGlyphs(const CSmallGlyphs&) = delete;
  CSmallGlyphs& operator=(const CSmallGlyphs&) = delete;

  // The calling thread's cache (kThreadBytes), made at its first use, ended with the thread.
  static CSmallGlyphs& OfThisThread();
  // A device position as whole pixels and a phase (0 to kPhases - 1); false when farther
  // than kMaxPlace.
  static bool Quantise(double at, int64_t* whole, int* phase);

  // Paints the glyphs at their device positions, each moved to the nearest phase, with cr's
  // source, operator and clip (cr's matrix the identity); cr's path stays.
  void Paint(cairo_t* cr, cairo_scaled_font_t* font, const cairo_glyph_t* glyphs, int count);
  uint64_t Bytes() const { return bytes_; }
  size_t Entries() const { return entries_; }
  // Pixels of the run rasters painted so far: the work the masks cost.
  uint64_t MaskedPixels() const { return maskedPixels_; }
  void Clear();

 private:
  // Small, as a page of CJK text keeps thousands: its bytes lie in its font's store.
  struct Coverage {
    size_t at = 0;  // where its width x height bytes (rows packed) start in the store
    int left = 0, top = 0;  // from the glyph's whole-pixel origin
    uint8_t width = 0, height = 0;  // at most kMaxSide
    bool kept = false;  // false: filled from its outline
  };
  // The face (referenced), the scale matrix and the hash of the font options.
  using FontKey = std::tuple<cairo_font_face_t*, std::array<double, 4>, unsigned long>;
  struct FontCoverage {
    std::unordered_map<uint64_t, Coverage> glyphs;
    std::vector<uint8_t> store;  // the glyphs' coverage, one after another
  };
  struct Piece {
    const Coverage* coverage;
    int x, y;
  };

  FontCoverage* CoverageOf(cairo_scaled_font_t* font);
  const Coverage& Lookup(cairo_t* cr, cairo_scaled_font_t* font, FontCoverage** table,
                         unsigned long gid, int phaseX, int phaseY);
  // The coverage, its bytes in made_.
  Coverage Make(cairo_scaled_font_t* font, unsigned long gid, int phaseX, int phaseY);
  bool Add(const Piece& piece);
  void PaintRun(cairo_t* cr);

  std::map<FontKey, FontCoverage> fonts_;
  uint64_t bytes_ = 0, maxBytes_;
  size_t entries_ = 0;
  uint64_t maskedPixels_ = 0;
  std::vector<Piece> run_;
  const std::vector<uint8_t>* runStore_ = nullptr;  // the store of the run's font
  std::vector<uint8_t> made_;
  CGlyphOutline outline_;  // the glyph Make fills, its room kept for the next
  int64_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;  // the run's box, device pixels
  CRunBox spread_;
  OwnedSurface scratch_;  // kMaxSide square, where glyphs are filled
};

}  // namespace NSPictor

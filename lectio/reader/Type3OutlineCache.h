// The paths that Type 3 glyphs whose procedures only fill (d1, paths and fills) filled, in
// each glyph's own space and in order, so that a glyph shown again on the page is filled from
// them without its procedure being read and run again. Found by font and character code: a
// glyph procedure is a fixed stream, and such a procedure fills the same paths wherever the
// glyph is shown.
//
// Bound: kMaxBytes of paths in all (each glyph counted with kEntryOverhead); past it nothing
// more is kept (those glyphs run their procedures each time, as before).
//
// Owner: the renderer output device, one per page draw. Thread: the drawing thread only.
// Failure: none.
#ifndef LECTIO_READER_TYPE3OUTLINECACHE_H
#define LECTIO_READER_TYPE3OUTLINECACHE_H

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "pictor/PictorRenderer.h"
#include "reader/PdfFontList.h"

namespace Lectio {

class Type3OutlineCache {
 public:
  using Shapes = std::vector<NSPictor::KeptShape>;
  static constexpr size_t kMaxBytes = size_t(32) << 20;
  static constexpr size_t kEntryOverhead = 128;

  // What the glyph of `code` in `font` filled; null when it is not kept.
  const Shapes* Find(const PdfFontKey& font, unsigned code) const;
  // Keeps the glyph's shapes unless that would pass the bound or it is kept already.
  void Keep(const PdfFontKey& font, unsigned code, Shapes shapes);
  size_t Bytes() const { return bytes_; }

 private:
  using GlyphKey = std::tuple<int, int, std::string, unsigned>;
  std::map<GlyphKey, Shapes> glyphs_;
  size_t bytes_ = 0;
};

}  // namespace Lectio

#endif  // LECTIO_READER_TYPE3OUTLINECACHE_H

// The coverage of the image masks that Type 3 glyph procedures draw inline (TeX's bitmap
// fonts), so that a glyph used many times on a page is decoded once. A mask is found by
// its font, its character code, its place among the masks the procedure draws, and its
// size and inversion: a glyph procedure is a fixed stream, so these name the same samples
// on every use within one drawing of a page.
//
// Beside them, what glyphs whose procedure paints one mask and nothing else painted (found
// by font and character code): such a glyph is painted again from it, its procedure not
// run again.
//
// Bound: kMaxBytes of coverage in all, each glyph's mask counted again even when it is one
// of the masks kept; past it, nothing more is kept (masks are read and procedures run each
// time, as before).
//
// Owner: the renderer output device, one per page draw (optional content and the document
// cannot change beneath it). Thread: the drawing thread only. Failure: none.
#ifndef LECTIO_READER_GLYPHMASKCACHE_H
#define LECTIO_READER_GLYPHMASKCACHE_H

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/PdfObject.h"
#include "reader/ImageCache.h"
#include "reader/PdfFontList.h"

namespace Lectio {

class GlyphMaskCache {
 public:
  static constexpr size_t kMaxBytes = size_t(16) << 20;

  struct Key {
    PdfRef font{0, 0};
    std::string fontContent;  // a direct font's own key (empty for one by reference)
    unsigned code = 0;
    int ordinal = 0;  // the mask's place among those the glyph procedure draws
    int width = 0, height = 0;
    bool invert = false;
    bool operator<(const Key& o) const {
      return std::tie(font.num, font.gen, fontContent, code, ordinal, width, height, invert) <
             std::tie(o.font.num, o.font.gen, o.fontContent, o.code, o.ordinal, o.width,
                      o.height, o.invert);
    }
  };

  // What a glyph procedure painted: one mask, placed by the matrices the procedure
  // concatenated (cm) before painting it, in order, followed by the glyph's own.
  struct Matrix {
    double m[6];
  };
  struct Painted {
    std::shared_ptr<const ImageCache::Picture> cover;
    std::vector<Matrix> concat;
  };

  // The coverage kept under key (one byte a pixel, top row first); null when none is.
  std::shared_ptr<const ImageCache::Picture> Find(const Key& key) const;
  // Keeps picture under key unless that would pass the bound.
  void Keep(const Key& key, std::shared_ptr<const ImageCache::Picture> picture);
  // What the glyph of `code` in `font` painted; null when it is not kept.
  const Painted* FindGlyph(const PdfFontKey& font, unsigned code) const;
  // Keeps what the glyph painted unless that would pass the bound.
  void KeepGlyph(const PdfFontKey& font, unsigned code, Painted painted);
  size_t Bytes() const { return bytes_; }

 private:
  using GlyphKey = std::tuple<int, int, std::string, unsigned>;
  static GlyphKey KeyOf(const PdfFontKey& font, unsigned code) {
    return GlyphKey(font.ref.num, font.ref.gen, font.content, code);
  }
  // Counts `size` more bytes; false, counting nothing, past the bound.
  bool Charge(size_t size);

  std::map<Key, std::shared_ptr<const ImageCache::Picture>> entries_;
  std::map<GlyphKey, Painted> glyphs_;
  size_t bytes_ = 0;
};

}  // namespace Lectio

#endif  // LECTIO_READER_GLYPHMASKCACHE_H

// The coverage of the image masks that Type 3 glyph procedures draw inline (TeX's bitmap
// fonts), so that a glyph used many times on a page is decoded once. A mask is found by
// its font, its character code, its place among the masks the procedure draws, and its
// size and inversion: a glyph procedure is a fixed stream, so these name the same samples
// on every use within one drawing of a page.
//
// Bound: kMaxBytes of coverage in all; past it, masks are no longer kept (they are read
// each time, as before).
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

#include "core/PdfObject.h"
#include "reader/ImageCache.h"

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

  // The coverage kept under key (one byte a pixel, top row first); null when none is.
  std::shared_ptr<const ImageCache::Picture> Find(const Key& key) const;
  // Keeps picture under key unless that would pass the bound.
  void Keep(const Key& key, std::shared_ptr<const ImageCache::Picture> picture);
  size_t Bytes() const { return bytes_; }

 private:
  std::map<Key, std::shared_ptr<const ImageCache::Picture>> entries_;
  size_t bytes_ = 0;
};

}  // namespace Lectio

#endif  // LECTIO_READER_GLYPHMASKCACHE_H

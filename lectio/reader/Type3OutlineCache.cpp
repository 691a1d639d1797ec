/*
 * Keeps glyph shapes in a map keyed by the font's reference numbers, its content string and the
 * character code, with a running estimate of their size.
 */
#include "reader/Type3OutlineCache.h"

#include <utility>

namespace Lectio {

const Type3OutlineCache::Shapes* Type3OutlineCache::Find(const PdfFontKey& font,
                                                         unsigned code) const {
  const auto found = glyphs_.find(GlyphKey(font.ref.num, font.ref.gen, font.content, code));
  return found == glyphs_.end() ? nullptr : &found->second;
}

void Type3OutlineCache::Keep(const PdfFontKey& font, unsigned code, Shapes shapes) {
  size_t size = kEntryOverhead + font.content.size();
  for (const NSPictor::KeptShape& shape : shapes)
    size += shape.ops.size() + shape.coords.size() * sizeof(double) + sizeof shape;
  GlyphKey key(font.ref.num, font.ref.gen, font.content, code);
  // Since bytes_ never passes kMaxBytes, this subtraction cannot wrap; a duplicate leaves before
  // its size is counted.
  if (size > kMaxBytes - bytes_ || glyphs_.count(key)) return;
  bytes_ += size;
  glyphs_.emplace(std::move(key), std::move(shapes));
}

}  // namespace Lectio

/*
 * Keeps masks and whole painted glyphs in two maps that draw on one byte count. Nothing is
 * evicted, so the first entry under a key stays.
 */
#include "reader/GlyphMaskCache.h"

#include <utility>

namespace Lectio {

std::shared_ptr<const ImageCache::Picture> GlyphMaskCache::Find(const Key& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second;
}

void GlyphMaskCache::Keep(const Key& key, std::shared_ptr<const ImageCache::Picture> picture) {
  // Charge comes last because it changes bytes_; charging a duplicate would count bytes no entry
  // holds.
  if (!picture || entries_.count(key) || !Charge(picture->pixels.size())) return;
  entries_.emplace(key, std::move(picture));
}

const GlyphMaskCache::Painted* GlyphMaskCache::FindGlyph(const PdfFontKey& font,
                                                         unsigned code) const {
  const auto found = glyphs_.find(KeyOf(font, code));
  return found == glyphs_.end() ? nullptr : &found->second;
}

void GlyphMaskCache::KeepGlyph(const PdfFontKey& font, unsigned code, Painted painted) {
  if (!painted.cover) return;
  const GlyphKey key = KeyOf(font, code);
  const size_t size = painted.cover->pixels.size() + painted.concat.size() * sizeof(Matrix);
  if (glyphs_.count(key) || !Charge(size)) return;
  glyphs_.emplace(key, std::move(painted));
}

bool GlyphMaskCache::Charge(size_t size) {
  // bytes_ never exceeds kMaxBytes, so this subtraction cannot wrap, whereas bytes_ + size could.
  if (size > kMaxBytes - bytes_) return false;
  bytes_ += size;
  return true;
}

}  // namespace Lectio

#include "reader/GlyphMaskCache.h"

#include <utility>

namespace Lectio {

std::shared_ptr<const ImageCache::Picture> GlyphMaskCache::Find(const Key& key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second;
}

void GlyphMaskCache::Keep(const Key& key, std::shared_ptr<const ImageCache::Picture> picture) {
  if (!picture) return;
  const size_t size = picture->pixels.size();
  if (size > kMaxBytes - bytes_) return;
  if (entries_.emplace(key, std::move(picture)).second) bytes_ += size;
}

}  // namespace Lectio

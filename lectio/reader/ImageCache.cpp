/*
 * Pairs a map with a recency list: each entry holds its key's place in the list, so a hit moves to
 * the front without a search. Map, list and byte count must change together under the lock.
 * Pictures are shared, so a dropped one lives on while a caller holds it.
 */
#include "reader/ImageCache.h"

#include <utility>

namespace Lectio {

std::shared_ptr<const ImageCache::Picture> ImageCache::Find(const Key& key) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return nullptr;
  uses_.splice(uses_.begin(), uses_, found->second.use);
  return found->second.picture;
}

void ImageCache::Keep(const Key& key, std::shared_ptr<const Picture> picture) {
  if (!picture) return;
  const size_t size = picture->pixels.size();
  // Without this check the loop below would empty the cache and still not make room.
  if (size > kMaxBytes) return;
  std::lock_guard<std::mutex> hold(lock_);
  const auto old = entries_.find(key);
  if (old != entries_.end()) {
    bytes_ -= old->second.picture->pixels.size();
    uses_.erase(old->second.use);
    entries_.erase(old);
  }
  // With 60 MiB kept, a 10 MiB picture drops entries from the back until at most 54 MiB remain.
  while (bytes_ + size > kMaxBytes && !uses_.empty()) {
    const auto last = entries_.find(uses_.back());
    bytes_ -= last->second.picture->pixels.size();
    entries_.erase(last);
    uses_.pop_back();
  }
  uses_.push_front(key);
  entries_.emplace(key, Entry{std::move(picture), uses_.begin()});
  bytes_ += size;
}

bool ImageCache::WorthKeeping(const Key& key, size_t bytes) {
  if (bytes <= kKeepAtOnceBytes) return true;
  std::lock_guard<std::mutex> hold(lock_);
  if (noted_.erase(key)) return true;  // its place in notedOrder_ goes with the oldest
  if (notedOrder_.size() >= kMaxNoted) {
    noted_.erase(notedOrder_.front());
    notedOrder_.pop_front();
  }
  noted_.insert(key);
  notedOrder_.push_back(key);
  return false;
}

void ImageCache::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.clear();
  uses_.clear();
  bytes_ = 0;
  noted_.clear();
  notedOrder_.clear();
}

size_t ImageCache::Bytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return bytes_;
}

}  // namespace Lectio

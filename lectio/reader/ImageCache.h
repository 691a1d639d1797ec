// Pictures of image XObjects as they were read for drawing, so that a page that draws one
// image many times, or is drawn again, decodes it once. A picture is found by the image's
// object reference and by everything else its pixels depend on: what was read (colours or
// a stencil's coverage), the reduced size asked for, the alpha, and a digest of the colour
// map (a named colour space depends on the resources it is drawn from).
//
// Bound: kMaxBytes of pixels in all; the least recently used go first, and a picture larger
// than the bound is not kept. A large picture is kept only from its second draw on (a
// picture drawn once would otherwise be copied for nothing at the drawing's peak): of those
// drawn once, the keys of the last kMaxNoted are remembered.
//
// Owner: the reader, one per loaded document; it is emptied whenever the document is
// loaded, closed or rewritten, since a reference then names other data. Thread: any; one
// lock guards the entries, held only while they are looked up or changed. Failure: none;
// a picture that cannot be kept is simply read again next time.
#ifndef LECTIO_READER_IMAGECACHE_H
#define LECTIO_READER_IMAGECACHE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace Lectio {

class ImageCache {
 public:
  static constexpr size_t kMaxBytes = size_t(64) << 20;
  // Pictures of at most this many bytes are kept at their first draw.
  static constexpr size_t kKeepAtOnceBytes = size_t(256) << 10;
  static constexpr size_t kMaxNoted = 4096;

  enum class Kind { kColours, kCoverage };
  struct Key {
    int num = 0, gen = 0;
    Kind kind = Kind::kColours;
    int outWidth = 0, outHeight = 0;  // the reduction asked for (0: the image's own)
    uint64_t digest = 0;              // alpha, colour map, stencil inversion
    bool operator<(const Key& o) const {
      return std::tie(num, gen, kind, outWidth, outHeight, digest) <
             std::tie(o.num, o.gen, o.kind, o.outWidth, o.outHeight, o.digest);
    }
  };
  // Rows top first: 4 bytes a pixel (blue, green, red, alpha) for colours, 1 for coverage.
  struct Picture {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0;
  };

  ImageCache() = default;
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // The picture kept under key, now the most recently used; null when none is.
  std::shared_ptr<const Picture> Find(const Key& key);
  // Keeps picture under key, dropping the least recently used to stay within the bound.
  void Keep(const Key& key, std::shared_ptr<const Picture> picture);
  // Whether a picture of `bytes` just read under key is worth keeping: a small one is, a
  // large one when it was read before (each call counts as a read).
  bool WorthKeeping(const Key& key, size_t bytes);
  void Clear();
  size_t Bytes() const;

 private:
  struct Entry {
    std::shared_ptr<const Picture> picture;
    std::list<Key>::iterator use;
  };
  mutable std::mutex lock_;
  std::map<Key, Entry> entries_;
  std::list<Key> uses_;  // most recent first
  size_t bytes_ = 0;
  std::set<Key> noted_;  // large pictures read once and not kept
  std::deque<Key> notedOrder_;  // oldest first
};

}  // namespace Lectio

#endif  // LECTIO_READER_IMAGECACHE_H

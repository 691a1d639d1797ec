#include "reader/ImageCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Lectio::ImageCache;

std::shared_ptr<const ImageCache::Picture> picture(size_t bytes, uint8_t value) {
  auto p = std::make_shared<ImageCache::Picture>();
  p->pixels.assign(bytes, value);
  p->width = int(bytes / 4);
  p->height = 1;
  return p;
}

ImageCache::Key key(int num, int outWidth = 0, uint64_t digest = 0) {
  ImageCache::Key k;
  k.num = num;
  k.outWidth = outWidth;
  k.digest = digest;
  return k;
}

TEST(ImageCache, FindsAPictureOnlyUnderItsWholeKey) {
  ImageCache cache;
  cache.Keep(key(7, 100), picture(400, 1));
  ASSERT_NE(nullptr, cache.Find(key(7, 100)));
  EXPECT_EQ(1, cache.Find(key(7, 100))->pixels[0]);
  // Another size asked for, another colour map or kind, another object: not the same picture.
  EXPECT_EQ(nullptr, cache.Find(key(7, 50)));
  EXPECT_EQ(nullptr, cache.Find(key(7, 100, 9)));
  ImageCache::Key coverage = key(7, 100);
  coverage.kind = ImageCache::Kind::kCoverage;
  EXPECT_EQ(nullptr, cache.Find(coverage));
  ImageCache::Key otherGeneration = key(7, 100);
  otherGeneration.gen = 1;
  EXPECT_EQ(nullptr, cache.Find(otherGeneration));
  // Kept again under the same key: replaced, counted once.
  cache.Keep(key(7, 100), picture(400, 2));
  EXPECT_EQ(2, cache.Find(key(7, 100))->pixels[0]);
  EXPECT_EQ(size_t{400}, cache.Bytes());
  cache.Clear();
  EXPECT_EQ(nullptr, cache.Find(key(7, 100)));
  EXPECT_EQ(size_t{0}, cache.Bytes());
}

TEST(ImageCache, StaysWithinItsBoundDroppingTheLeastRecentlyUsed) {
  ImageCache cache;
  const size_t quarter = ImageCache::kMaxBytes / 4;
  for (int n = 1; n <= 4; ++n) cache.Keep(key(n), picture(quarter, uint8_t(n)));
  EXPECT_EQ(ImageCache::kMaxBytes, cache.Bytes());
  ASSERT_NE(nullptr, cache.Find(key(1)));  // now the most recent
  cache.Keep(key(5), picture(quarter, 5));
  EXPECT_LE(cache.Bytes(), ImageCache::kMaxBytes);
  EXPECT_NE(nullptr, cache.Find(key(1)));
  EXPECT_EQ(nullptr, cache.Find(key(2))) << "the least recently used went first";
  EXPECT_NE(nullptr, cache.Find(key(5)));
  // A picture held by a drawing stays valid after it leaves the cache.
  const std::shared_ptr<const ImageCache::Picture> held = cache.Find(key(3));
  ASSERT_NE(nullptr, held);
  cache.Clear();
  EXPECT_EQ(3, held->pixels[quarter - 1]);
  // One larger than the whole bound is not kept, and drops nothing.
  cache.Keep(key(6), picture(quarter, 6));
  cache.Keep(key(7), picture(ImageCache::kMaxBytes + 1, 7));
  EXPECT_EQ(nullptr, cache.Find(key(7)));
  EXPECT_NE(nullptr, cache.Find(key(6)));
}

// A large picture is kept from its second read on, a small one at once; the large ones read
// once are remembered within a bound (the oldest forgotten), and not past a Clear.
TEST(ImageCache, KeepsALargePictureOnlyWhenItIsReadAgain) {
  ImageCache cache;
  const size_t large = ImageCache::kKeepAtOnceBytes + 1;
  EXPECT_TRUE(cache.WorthKeeping(key(1), ImageCache::kKeepAtOnceBytes));
  EXPECT_FALSE(cache.WorthKeeping(key(2), large));
  EXPECT_FALSE(cache.WorthKeeping(key(2, 50), large)) << "another size is another picture";
  EXPECT_TRUE(cache.WorthKeeping(key(2), large));
  EXPECT_FALSE(cache.WorthKeeping(key(3), large));
  cache.Clear();
  EXPECT_FALSE(cache.WorthKeeping(key(3), large));
  for (int n = 0; n < int(ImageCache::kMaxNoted); ++n) cache.WorthKeeping(key(100 + n), large);
  EXPECT_FALSE(cache.WorthKeeping(key(3), large)) << "the oldest is forgotten";
  EXPECT_TRUE(cache.WorthKeeping(key(100 + int(ImageCache::kMaxNoted) - 1), large));
}

}  // namespace

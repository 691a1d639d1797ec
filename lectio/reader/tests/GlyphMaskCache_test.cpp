#include "reader/GlyphMaskCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Lectio::GlyphMaskCache;
using Lectio::ImageCache;

std::shared_ptr<const ImageCache::Picture> coverage(size_t bytes, uint8_t value) {
  auto p = std::make_shared<ImageCache::Picture>();
  p->pixels.assign(bytes, value);
  p->width = int(bytes);
  p->height = 1;
  return p;
}

GlyphMaskCache::Key key(int font, unsigned code, int ordinal) {
  GlyphMaskCache::Key k;
  k.font = {font, 0};
  k.code = code;
  k.ordinal = ordinal;
  k.width = 16;
  k.height = 16;
  return k;
}

TEST(GlyphMaskCache, FindsAMaskOnlyUnderItsWholeKey) {
  GlyphMaskCache cache;
  cache.Keep(key(5, 65, 0), coverage(256, 1));
  ASSERT_NE(nullptr, cache.Find(key(5, 65, 0)));
  EXPECT_EQ(1, cache.Find(key(5, 65, 0))->pixels[0]);
  // Another font, glyph, place in the glyph, size, inversion or direct font: not the same.
  GlyphMaskCache::Key others[7] = {key(6, 65, 0), key(5, 66, 0), key(5, 65, 1), key(5, 65, 0),
                                   key(5, 65, 0), key(5, 65, 0), key(5, 65, 0)};
  others[3].width = 8;
  others[4].height = 8;
  others[5].invert = true;
  others[6].fontContent = "<< /Type /Font >>";
  for (const GlyphMaskCache::Key& other : others) EXPECT_EQ(nullptr, cache.Find(other));
  EXPECT_EQ(256u, cache.Bytes());
}

TEST(GlyphMaskCache, KeepsNothingPastItsBound) {
  GlyphMaskCache cache;
  cache.Keep(key(5, 65, 0), coverage(GlyphMaskCache::kMaxBytes - 100, 1));
  cache.Keep(key(5, 66, 0), coverage(101, 2));
  cache.Keep(key(5, 67, 0), coverage(100, 3));
  EXPECT_EQ(nullptr, cache.Find(key(5, 66, 0)));
  ASSERT_NE(nullptr, cache.Find(key(5, 67, 0)));
  EXPECT_EQ(GlyphMaskCache::kMaxBytes, cache.Bytes());
  // A key already kept keeps its first picture and its count.
  cache.Keep(key(5, 67, 0), coverage(100, 4));
  EXPECT_EQ(3, cache.Find(key(5, 67, 0))->pixels[0]);
}

// What a glyph painted is found by its font (reference and direct content) and code only,
// with the matrices it followed, and counts against the same bound as the masks.
TEST(GlyphMaskCache, KeepsWhatGlyphsPaintedWithinTheSameBound) {
  GlyphMaskCache cache;
  const Lectio::PdfFontKey font(PdfRef{5, 0}), direct(PdfRef{5, 0}, "<< /Type /Font >>");
  cache.KeepGlyph(font, 65, {coverage(200, 7), {GlyphMaskCache::Matrix{{16, 0, 0, 20, 1, 2}}}});
  const GlyphMaskCache::Painted* painted = cache.FindGlyph(font, 65);
  ASSERT_NE(nullptr, painted);
  EXPECT_EQ(7, painted->cover->pixels[0]);
  ASSERT_EQ(1u, painted->concat.size());
  EXPECT_EQ(20, painted->concat[0].m[3]);
  EXPECT_EQ(nullptr, cache.FindGlyph(font, 66));
  EXPECT_EQ(nullptr, cache.FindGlyph(PdfRef{6, 0}, 65));
  EXPECT_EQ(nullptr, cache.FindGlyph(direct, 65));
  const size_t first = cache.Bytes();
  EXPECT_EQ(200 + sizeof(GlyphMaskCache::Matrix), first);
  // Past the bound, with the masks counted too, nothing more is kept.
  cache.Keep(key(5, 65, 0), coverage(GlyphMaskCache::kMaxBytes - first - 100, 1));
  cache.KeepGlyph(font, 66, {coverage(101, 8), {}});
  cache.KeepGlyph(direct, 65, {coverage(100, 9), {}});
  EXPECT_EQ(nullptr, cache.FindGlyph(font, 66));
  ASSERT_NE(nullptr, cache.FindGlyph(direct, 65));
  EXPECT_EQ(GlyphMaskCache::kMaxBytes, cache.Bytes());
}

}  // namespace

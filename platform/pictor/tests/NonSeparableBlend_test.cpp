/*
 * Checks BlendNonSeparableRow one pixel at a time. The first test blends onto an empty backdrop
 * and expects the source word back; the second gives the same random source and backdrop to the
 * row blender and to cairo and compares the results channel by channel. Pixels are premultiplied
 * words with alpha in the top byte, as in cairo's ARGB32 surfaces, so both sides take them
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "../src/NonSeparableBlend_p.h"

namespace {

using NSPictor::NonSeparableMode;

const NonSeparableMode kModes[] = {NonSeparableMode::kHue, NonSeparableMode::kSaturation,
                                   NonSeparableMode::kColor, NonSeparableMode::kLuminosity};
// In the same order as kModes: the second test uses one index for both arrays, so a change to one
// needs the same change in the other.
const cairo_operator_t kOperators[] = {CAIRO_OPERATOR_HSL_HUE, CAIRO_OPERATOR_HSL_SATURATION,
                                       CAIRO_OPERATOR_HSL_COLOR, CAIRO_OPERATOR_HSL_LUMINOSITY};

// Where nothing lies below, the source shows as it is, whatever its alpha.
TEST(NonSeparableBlend, OverTransparentPixelsTheSourceShowsUnblended) {
  const uint32_t sources[] = {0xFFE64C19u, 0x8073260Cu, 0x20100804u, 0x00000000u};
  for (NonSeparableMode mode : kModes) {
    for (uint32_t s : sources) {
      uint32_t d = 0;
      NSPictor::BlendNonSeparableRow(&s, &d, 1, mode);
      EXPECT_EQ(d, s);
    }
  }
}

// pixman composites these modes rightly where no mask is involved (a whole pixel of a
// surface painted as it is): there the two agree to a step of rounding, for sources and
// backdrops of every alpha.
int PixmanWord(uint32_t source, uint32_t backdrop, cairo_operator_t op) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_surface_t* d = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s)) = source;
  *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(d)) = backdrop;
  // The words were written straight into the surfaces' memory; cairo has to be told before it
  // draws with them.
  cairo_surface_mark_dirty(s);
  cairo_surface_mark_dirty(d);
  cairo_t* cr = cairo_create(d);
  cairo_set_operator(cr, op);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(d);
  const uint32_t word = *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(d));
  cairo_surface_destroy(s);
  cairo_surface_destroy(d);
  return int(word);
}

// About a third of the words are opaque, a third have an alpha of 1 to 255 and a third are 0.
// Drawing each channel from 0 to a keeps it within alpha, as premultiplied colour requires.
uint32_t RandomPremultiplied(std::mt19937& random) {
  const uint32_t kind = random() % 3;
  const uint32_t a = kind == 0 ? 255 : kind == 1 ? 1 + random() % 255 : 0;
  auto channel = [&] { return uint32_t(random() % (a + 1)); };
  return a << 24 | channel() << 16 | channel() << 8 | channel();
}

TEST(NonSeparableBlend, AgreesWithPixmanWhereNoMaskIsInvolved) {
  std::mt19937 random(7);
  for (int round = 0; round < 4000; ++round) {
    const size_t m = size_t(round % 4);
    const uint32_t s = RandomPremultiplied(random), b = RandomPremultiplied(random);
    uint32_t ours = b;
    NSPictor::BlendNonSeparableRow(&s, &ours, 1, kModes[m]);
    const uint32_t theirs = uint32_t(PixmanWord(s, b, kOperators[m]));
    for (int shift = 0; shift < 32; shift += 8)
      ASSERT_LE(std::abs(int(ours >> shift & 0xFF) - int(theirs >> shift & 0xFF)), 2)
          << "mode " << m << std::hex << " source " << s << " backdrop " << b << " ours " << ours
          << " pixman " << theirs;
  }
}

}  // namespace

// Small glyphs painted from kept coverage against the same glyphs filled from their outlines.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "../src/OwnedSurface_p.h"
#include "../src/RasterFonts_p.h"
#include "../src/RasterRunBox_p.h"
#include "../src/RasterSmallGlyphs_p.h"

namespace {

using NSPictor::CSmallGlyphs;
using NSPictor::OwnedSurface;

const struct FontFile {
  const char* kind;
  const wchar_t* path;
} kFonts[] = {
    {"TrueType", L"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
    {"CFF", L"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"},
    {"Type 1", L"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"},
};

constexpr int kWidth = 400, kHeight = 40;

struct Page {
  OwnedSurface surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight)};
  cairo_t* cr = nullptr;
  explicit Page(cairo_scaled_font_t* font) {
    cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_scaled_font(cr, font);
    cairo_set_source_rgb(cr, 0.1, 0.2, 0.6);
  }
  ~Page() { cairo_destroy(cr); }
  std::vector<uint8_t> Pixels() {
    cairo_surface_flush(surface.get());
    const uint8_t* data = cairo_image_surface_get_data(surface.get());
    return std::vector<uint8_t>(data, data + size_t(cairo_image_surface_get_stride(surface.get())) *
                                                 kHeight);
  }
};

// How far the pixels lie below white, in whole pixels (blue channel, the darkest here).
double Ink(const std::vector<uint8_t>& pixels) {
  double ink = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) ink += (255 - pixels[i + 2]) / 255.0;
  return ink;
}

// Each glyph filled from its outline as a path of its own (one path for many glyphs lets the
// rasteriser take shortcuts over rows where no edge starts or ends, a level or two apart).
void FillEach(cairo_t* cr, const std::vector<cairo_glyph_t>& glyphs) {
  for (const cairo_glyph_t& glyph : glyphs) NSPictor::FillGlyphOutlines(cr, &glyph, 1);
}

// Positions moved to the nearest quarter pixel, as the kept coverage places them.
std::vector<cairo_glyph_t> Snapped(std::vector<cairo_glyph_t> glyphs) {
  for (cairo_glyph_t& g : glyphs) {
    g.x = std::floor(g.x * 4 + 0.5) / 4;
    g.y = std::floor(g.y * 4 + 0.5) / 4;
  }
  return glyphs;
}

struct Fonts {
  NSPictor::CRasterFaces faces;
  NSPictor::CScaledFonts scaled;
  // The font at `em` device pixels to the em, upright; null when the file is missing.
  cairo_scaled_font_t* At(const wchar_t* path, double em) {
    cairo_font_face_t* face = faces.Face(path, 0);
    if (!face) return nullptr;
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    return scaled.Get(face, em, identity);
  }
};

// Glyphs of "Sphinx of quartz" from the font, 12 pixels apart so that none shares a pixel,
// each at `phase` quarters of a pixel along both axes.
std::vector<cairo_glyph_t> Apart(cairo_scaled_font_t* font, int phaseX, int phaseY) {
  std::vector<cairo_glyph_t> glyphs;
  cairo_glyph_t* made = nullptr;
  int count = 0;
  cairo_scaled_font_text_to_glyphs(font, 0, 0, "Sphinx of quartz", -1, &made, &count, nullptr,
                                   nullptr, nullptr);
  for (int i = 0; i < count; ++i)
    glyphs.push_back({made[i].index, 8 + 12.0 * i + phaseX / 4.0, 24 + phaseY / 4.0});
  cairo_glyph_free(made);
  return glyphs;
}

// Placed at whole pixels and a quarter phase, every glyph's pixels are those of its outline
// filled on the page: fonts of each kind, sizes across the small range, every phase.
TEST(RasterSmallGlyphs, KeptCoverageGivesTheOutlinesPixels) {
  Fonts fonts;
  for (const FontFile& file : kFonts) {
    for (double em : {2.5, 3.0, 4.17, 5.5, 6.25, 7.9}) {
      cairo_scaled_font_t* font = fonts.At(file.path, em);
      if (!font) {
        ADD_FAILURE() << "missing " << file.kind << " font";
        continue;
      }
      CSmallGlyphs kept(1 << 20);
      for (int phaseX = 0; phaseX < 4; ++phaseX) {
        for (int phaseY = 0; phaseY < 4; ++phaseY) {
          SCOPED_TRACE(std::string(file.kind) + " at " + std::to_string(em) + " pixels, phase " +
                       std::to_string(phaseX) + "," + std::to_string(phaseY));
          const std::vector<cairo_glyph_t> glyphs = Apart(font, phaseX, phaseY);
          Page outline(font), cached(font);
          FillEach(outline.cr, glyphs);
          kept.Paint(cached.cr, font, glyphs.data(), int(glyphs.size()));
          const std::vector<uint8_t> a = outline.Pixels(), b = cached.Pixels();
          ASSERT_GT(Ink(a), 3);
          int differing = 0, most = 0;
          for (size_t i = 0; i < a.size(); ++i) {
            differing += a[i] != b[i];
            most = std::max(most, std::abs(int(a[i]) - int(b[i])));
          }
          EXPECT_EQ(differing, 0) << "by at most " << most;
        }
      }
    }
  }
}

// A run set as text is (advances from the font, anywhere between phases) carries the ink of
// the run filled as one path: neighbours sharing a pixel add up. Moved to quarter pixels,
// the ink of the same run as one path; where it stood, within what moving the glyphs by up
// to an eighth of a pixel changes (the rasteriser's rows fall elsewhere on the glyphs).
TEST(RasterSmallGlyphs, ARunOfTextKeepsItsDarkness) {
  Fonts fonts;
  for (const FontFile& file : kFonts) {
    for (double em : {3.0, 4.5, 6.0, 7.5}) {
      SCOPED_TRACE(std::string(file.kind) + " at " + std::to_string(em) + " pixels");
      cairo_scaled_font_t* font = fonts.At(file.path, em);
      ASSERT_NE(font, nullptr);
      cairo_glyph_t* made = nullptr;
      int count = 0;
      const std::string text = "Sphinx of black quartz, judge my vow. Pack my box with jugs.";
      cairo_scaled_font_text_to_glyphs(font, 3.3, 20.6, text.c_str(), -1, &made, &count, nullptr,
                                       nullptr, nullptr);
      const std::vector<cairo_glyph_t> glyphs(made, made + count), snapped = Snapped(glyphs);
      cairo_glyph_free(made);
      Page asPath(font), snappedPath(font), cached(font);
      NSPictor::FillGlyphOutlines(asPath.cr, glyphs.data(), count);
      NSPictor::FillGlyphOutlines(snappedPath.cr, snapped.data(), count);
      CSmallGlyphs kept(1 << 20);
      kept.Paint(cached.cr, font, glyphs.data(), count);
      const double path = Ink(asPath.Pixels()), moved = Ink(snappedPath.Pixels()),
                   ours = Ink(cached.Pixels());
      ASSERT_GT(path, 10);
      EXPECT_NEAR(ours / moved, 1, 0.003) << "moved " << moved << ", kept " << ours;
      EXPECT_NEAR(ours / path, 1, 0.025) << "as it stood " << path << ", kept " << ours;
    }
  }
}

// A glyph used again at the same size and phase is filled once; what is kept stays within
// its bound however many glyphs, sizes and phases come, and glyphs painted after the kept
// coverage was dropped still give the outline's pixels.
TEST(RasterSmallGlyphs, KeptCoverageIsMadeOncePerGlyphAndStaysBounded) {
  Fonts fonts;
  cairo_scaled_font_t* font = fonts.At(kFonts[0].path, 5);
  ASSERT_NE(font, nullptr);
  {
    CSmallGlyphs kept(1 << 20);
    std::vector<cairo_glyph_t> same(1000, cairo_glyph_t{40, 10, 20});
    for (size_t i = 0; i < same.size(); ++i) same[i].x = 10 + double(i % 90) * 4;
    Page page(font);
    kept.Paint(page.cr, font, same.data(), int(same.size()));
    EXPECT_EQ(kept.Entries(), 1u);
  }
  constexpr uint64_t kBound = 16 << 10;
  CSmallGlyphs kept(kBound);
  size_t most = 0;
  for (double em : {3.0, 5.0, 7.0}) {
    font = fonts.At(kFonts[1].path, em);
    ASSERT_NE(font, nullptr);
    for (unsigned long gid = 1; gid < 400; gid += 20) {
      std::vector<cairo_glyph_t> glyphs;
      for (int i = 0; i < 16; ++i) glyphs.push_back({gid + unsigned(i), 8 + i * 12 + (i % 4) / 4.0, 24.5});
      Page outline(font), cached(font);
      FillEach(outline.cr, glyphs);
      kept.Paint(cached.cr, font, glyphs.data(), int(glyphs.size()));
      EXPECT_LE(kept.Bytes(), kBound);
      most = std::max(most, kept.Entries());
      EXPECT_EQ(outline.Pixels(), cached.Pixels()) << "glyph " << gid << " at " << em;
    }
  }
  EXPECT_GT(most, 16u);
  EXPECT_LT(kept.Entries(), 3 * 20 * 16u);  // dropped on the way
}

// The cache a thread's renderers share holds a reference on each face it keeps coverage for
// (a face made later at a freed face's address must not find its coverage), gives it back
// when dropped, and keeps at most kMaxFonts fonts; another thread has a cache of its own.
TEST(RasterSmallGlyphs, KeptFontsHoldTheirFacesAndAreBounded) {
  Fonts fonts;
  cairo_scaled_font_t* font = fonts.At(kFonts[0].path, 5);
  ASSERT_NE(font, nullptr);
  cairo_font_face_t* face = cairo_scaled_font_get_font_face(font);
  {
    CSmallGlyphs kept(1 << 20);
    const cairo_glyph_t glyph{40, 10, 20};
    Page page(font);
    kept.Paint(page.cr, font, &glyph, 1);
    const unsigned held = cairo_font_face_get_reference_count(face);
    kept.Clear();
    EXPECT_EQ(cairo_font_face_get_reference_count(face), held - 1);
    kept.Paint(page.cr, font, &glyph, 1);
    EXPECT_EQ(cairo_font_face_get_reference_count(face), held);
    // Sizes of another face enough for more fonts than are kept: the first is dropped with
    // the rest.
    for (size_t i = 0; i <= CSmallGlyphs::kMaxFonts; ++i) {
      cairo_scaled_font_t* other = fonts.At(kFonts[1].path, 3 + 0.01 * double(i));
      ASSERT_NE(other, nullptr);
      Page elsewhere(other);
      kept.Paint(elsewhere.cr, other, &glyph, 1);
    }
    EXPECT_EQ(cairo_font_face_get_reference_count(face), held - 1);
    EXPECT_LE(kept.Entries(), CSmallGlyphs::kMaxFonts);
  }
  CSmallGlyphs* here = &CSmallGlyphs::OfThisThread();
  CSmallGlyphs* there = nullptr;
  std::thread([&there] { there = &CSmallGlyphs::OfThisThread(); }).join();
  EXPECT_EQ(here, &CSmallGlyphs::OfThisThread());
  EXPECT_NE(here, there);
}

// Places a kept glyph cannot be laid at, and glyphs out of the font, are filled from their
// outlines as before (nothing is kept for them, nothing fails).
TEST(RasterSmallGlyphs, GlyphsFarOutOrMissingFallBackToTheirOutlines) {
  Fonts fonts;
  cairo_scaled_font_t* font = fonts.At(kFonts[0].path, 4);
  ASSERT_NE(font, nullptr);
  const cairo_glyph_t glyphs[] = {{40, 1e12, 20},   {40, -1e12, 20}, {40, 20, NAN},
                                  {40, INFINITY, 5}, {999999, 30, 20}, {40, 50.25, 20.5}};
  Page outline(font), cached(font);
  FillEach(outline.cr, std::vector<cairo_glyph_t>(glyphs, glyphs + 6));
  CSmallGlyphs kept(1 << 20);
  kept.Paint(cached.cr, font, glyphs, 6);
  EXPECT_LE(kept.Entries(), 2u);
  EXPECT_GT(Ink(outline.Pixels()), 1);
  EXPECT_EQ(cached.Pixels(), outline.Pixels());
}

// Glyphs scattered over the page in one font paint a mask a cluster, not one over the box
// they span (which cost its whole area for a few glyphs); glyphs in lines stay one run.
TEST(RasterSmallGlyphs, ScatteredGlyphsAreNotMaskedOverTheBoxTheySpan) {
  Fonts fonts;
  cairo_scaled_font_t* font = fonts.At(kFonts[0].path, 5);
  ASSERT_NE(font, nullptr);
  // Two pairs at opposite corners, one glyph between: a box of 375 x 27 pixels.
  const std::vector<cairo_glyph_t> scattered = {
      {40, 10, 8}, {41, 14, 8}, {40, 380, 34}, {41, 384, 34}, {42, 200, 20}};
  Page outline(font), cached(font);
  FillEach(outline.cr, scattered);
  CSmallGlyphs kept(1 << 20);
  kept.Paint(cached.cr, font, scattered.data(), int(scattered.size()));
  EXPECT_EQ(cached.Pixels(), outline.Pixels());
  EXPECT_LT(kept.MaskedPixels(), 375u * 27 / 2);
  std::vector<cairo_glyph_t> lines;
  for (int line = 0; line < 4; ++line)
    for (int i = 0; i < 60; ++i) lines.push_back({40u + unsigned(i % 20), 5 + 3.0 * i, 8 + 7.0 * line});
  CSmallGlyphs inLines(1 << 20);
  Page page(font);
  inLines.Paint(page.cr, font, lines.data(), int(lines.size()));
  EXPECT_LE(inLines.MaskedPixels(), 200u * 34);
}

// The box takes glyphs set in a line or a paragraph, refuses one far from the rest, and takes
// anything when a side is not finite.
TEST(RasterSmallGlyphs, RunBoxTellsScatteredGlyphsFromLines) {
  // Glyph origins of a line: n of them 6 pixels apart.
  auto line = [](int n) {
    std::vector<std::array<double, 2>> at;
    for (int i = 0; i < n; ++i) at.push_back({6.0 * i, 0});
    return at;
  };
  const struct {
    const char* what;
    std::vector<std::array<double, 2>> before;
    std::array<double, 2> next;
    bool takes;
  } rows[] = {
      {"the next glyph of a line", line(3), {18, 0}, true},
      {"the first glyph of the next line", line(50), {0, 12}, true},
      {"a glyph across the page", line(2), {500, 700}, false},
      {"a glyph far along the line", line(2), {1000, 0}, false},
      {"a glyph at no finite place", line(1), {NAN, 0}, true},
  };
  for (const auto& row : rows) {
    NSPictor::CRunBox box;
    for (const auto& at : row.before) box.Add(at[0], at[1] - 8, at[0] + 8, at[1] + 2);
    EXPECT_EQ(box.Takes(row.next[0], row.next[1] - 8, row.next[0] + 8, row.next[1] + 2), row.takes)
        << row.what;
  }
}

}  // namespace

// Skewed, stretched or mirrored small fonts whose ink lies wholly far from the glyph's origin
// (well beyond the scratch raster's half side): the kept coverage still draws the outline's
// pixels, where it used to keep such glyphs as empty.
TEST(RasterSmallGlyphs, GlyphsWithInkFarFromTheirOriginKeepTheirInk) {
  NSPictor::CRasterFaces faces;
  NSPictor::CScaledFonts scaled;
  cairo_font_face_t* face = faces.Face(kFonts[0].path, 0);
  ASSERT_NE(face, nullptr);
  // Glyph space to device pixels (y down), and where the glyphs' origins lie.
  const struct {
    const char* name;
    cairo_matrix_t m;
    double x, y;
  } kCases[] = {
      {"skewed far right", {6, 0, -200, 6, 0, 0}, 20, 30},
      {"skewed far left, mirrored", {-6, 0, 200, 6, 0, 0}, 380, 30},
      {"moved by a huge skew", {3, 0, 600, 3, 0, 0}, 500, 30},
      {"tall and thin", {0.6, 0, 0, 100, 0, 0}, 20, 100},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    cairo_scaled_font_t* font = scaled.Get(face, 1, c.m);
    ASSERT_NE(font, nullptr);
    // An apostrophe and a degree sign: ink high above the baseline only.
    cairo_glyph_t* made = nullptr;
    int count = 0;
    cairo_scaled_font_text_to_glyphs(font, 0, 0, "'\xC2\xB0^", -1, &made, &count, nullptr,
                                     nullptr, nullptr);
    std::vector<cairo_glyph_t> glyphs;
    for (int i = 0; i < count; ++i) glyphs.push_back({made[i].index, c.x + 4.0 * i, c.y});
    cairo_glyph_free(made);
    Page outline(font), cached(font);
    FillEach(outline.cr, glyphs);
    CSmallGlyphs kept(1 << 20);
    kept.Paint(cached.cr, font, glyphs.data(), int(glyphs.size()));
    const double ink = Ink(outline.Pixels());
    ASSERT_GT(ink, 0.5);
    EXPECT_NEAR(Ink(cached.Pixels()), ink, ink * 0.05);
  }
}

// A run of small glyphs far longer than cairo's largest raster (32,767 pixels), in a line
// and in a column, paints the part on the page as the glyphs filled one by one do.
TEST(RasterSmallGlyphs, RunsLongerThanTheLargestRasterPaintThePartOnThePage) {
  Fonts fonts;
  cairo_scaled_font_t* font = fonts.At(kFonts[0].path, 6);
  ASSERT_NE(font, nullptr);
  cairo_glyph_t* made = nullptr;
  int count = 0;
  cairo_scaled_font_text_to_glyphs(font, 0, 0, "x", -1, &made, &count, nullptr, nullptr, nullptr);
  ASSERT_EQ(count, 1);
  const unsigned long x = made[0].index;
  cairo_glyph_free(made);
  for (bool column : {false, true}) {
    SCOPED_TRACE(column ? "column" : "line");
    std::vector<cairo_glyph_t> glyphs;
    for (int i = 0; i < 12000; ++i)
      glyphs.push_back(column ? cairo_glyph_t{x, 50, 20.0 + 6 * i - 36000}
                              : cairo_glyph_t{x, 3.6 * i - 20000, 20});
    std::vector<cairo_glyph_t> shown;
    for (const cairo_glyph_t& g : glyphs)
      if (g.x > -10 && g.x < kWidth + 10 && g.y > -10 && g.y < kHeight + 10) shown.push_back(g);
    ASSERT_FALSE(shown.empty());
    Page outline(font), cached(font);
    FillEach(outline.cr, Snapped(shown));
    CSmallGlyphs kept(1 << 20);
    kept.Paint(cached.cr, font, glyphs.data(), int(glyphs.size()));
    const double ink = Ink(outline.Pixels());
    ASSERT_GT(ink, 10);
    EXPECT_NEAR(Ink(cached.Pixels()), ink, ink * 0.05);
  }
}

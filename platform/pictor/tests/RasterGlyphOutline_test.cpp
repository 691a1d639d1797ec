// Glyph outlines built from FreeType's outline against the paths cairo_glyph_path makes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

#include "../src/OwnedSurface_p.h"
#include "../src/RasterFonts_p.h"
#include "../src/RasterGlyphOutline_p.h"

namespace {

using NSPictor::AppendGlyphOutline;
using NSPictor::OwnedSurface;

// Composite glyphs (é, Ç), many contours (%, 語), curves of both degrees, an empty glyph
// (the space).
const struct Case {
  const char* kind;
  const wchar_t* path;
  // UTF-8 bytes, ended by a null; the space among them gives a glyph whose path should come out
  // empty.
  const char* text;
} kCases[] = {
    {"TrueType", L"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
     "\xC3\xA9\xC3\x87%@ Bg"},
    {"CFF", L"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "\xC3\xA9%@ Bg"},
    {"Type 1", L"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", "%@ Bg"},
    {"CJK", L"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
     "\xE8\xAA\x9E\xE9\xBE\x8D \xE4\xB8\x80"},
};

// The path's points and kinds, as cairo hands them out.
std::vector<double> PathData(cairo_t* cr) {
  cairo_path_t* path = cairo_copy_path(cr);
  std::vector<double> out;
  // A header's length counts the header itself as well as its points, so stepping by it lands on
  // the next header. A line has length 2 and gives three numbers here (kind, x, y), a curve length
  // 4 and seven, a close length 1 and only its kind.
  for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
    out.push_back(path->data[i].header.type);
    for (int k = 1; k < path->data[i].header.length; ++k) {
      out.push_back(path->data[i + k].point.x);
      out.push_back(path->data[i + k].point.y);
    }
  }
  cairo_path_destroy(path);
  return out;
}

// Members are destroyed in reverse order, so the scaled fonts go before the faces they were made
// from.
struct Fonts {
  NSPictor::CRasterFaces faces;
  NSPictor::CScaledFonts scaled;
};

TEST(RasterGlyphOutline, GivesThePathCairoGives) {
  Fonts fonts;
  OwnedSurface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 64, 64));
  cairo_t* cr = cairo_create(surface.get());
  cairo_matrix_t upright, skewed;
  cairo_matrix_init_identity(&upright);
  // Maps (x, y) to (x - 0.35y, 0.2x + 0.9y), so both axes lean and a mix-up of the two
  // off-diagonal terms would show.
  cairo_matrix_init(&skewed, 1, 0.2, -0.35, 0.9, 0, 0);
  for (const Case& c : kCases) {
    cairo_font_face_t* face = fonts.faces.Face(c.path, 0);
    if (!face) {
      ADD_FAILURE() << "missing " << c.kind << " font";
      continue;
    }
    for (const cairo_matrix_t* m : {&upright, &skewed}) {
      for (double em : {3.5, 7.9, 40.0}) {
        cairo_scaled_font_t* font = fonts.scaled.Get(face, em, *m);
        ASSERT_NE(font, nullptr);
        // cairo_glyph_path takes the context's font, while AppendGlyphOutline is handed one; both
        // must be the same for the paths to be comparable.
        cairo_set_scaled_font(cr, font);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        // With a null array and no count given, cairo allocates the glyphs, hence the
        // cairo_glyph_free below.
        cairo_scaled_font_text_to_glyphs(font, 0, 0, c.text, -1, &glyphs, &count, nullptr,
                                         nullptr, nullptr);
        for (int i = 0; i < count; ++i) {
          // Whole, fractional and negative places: 20.25 fits cairo's 1/256 pixel path units
          // exactly, -7.3 does not, so rounding is compared too.
          for (double x : {0.0, 20.25, -7.3, 31.61}) {
            const double y = 40 - x / 3;
            SCOPED_TRACE(std::string(c.kind) + " glyph " + std::to_string(glyphs[i].index) +
                         " at " + std::to_string(em) + " pixels, x " + std::to_string(x) +
                         (m == &skewed ? ", skewed" : ""));
            const cairo_glyph_t at{glyphs[i].index, x, y};
            cairo_new_path(cr);
            cairo_glyph_path(cr, &at, 1);
            const std::vector<double> cairos = PathData(cr);
            cairo_new_path(cr);
            ASSERT_TRUE(AppendGlyphOutline(cr, font, glyphs[i].index, x, y));
            // Compared without tolerance: kinds, order and every coordinate must be equal.
            EXPECT_EQ(PathData(cr), cairos);
          }
        }
        cairo_glyph_free(glyphs);
      }
    }
  }
  // A cairo context in error stays so and ignores drawing, which could leave two empty paths
  // comparing equal; this rules that out.
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
}

// A glyph the face does not have is left to cairo: nothing is added.
TEST(RasterGlyphOutline, LeavesAGlyphPastTheFaceToCairo) {
  Fonts fonts;
  cairo_font_face_t* face = fonts.faces.Face(kCases[0].path, 0);
  ASSERT_NE(face, nullptr);
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_scaled_font_t* font = fonts.scaled.Get(face, 6, identity);
  ASSERT_NE(font, nullptr);
  OwnedSurface surface(cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8));
  cairo_t* cr = cairo_create(surface.get());
  // A path begun beforehand shows both a stray addition and a cleared path.
  cairo_move_to(cr, 1, 2);
  cairo_line_to(cr, 5, 2);
  const std::vector<double> before = PathData(cr);
  EXPECT_FALSE(AppendGlyphOutline(cr, font, 60000, 3, 4));
  EXPECT_EQ(PathData(cr), before);
  cairo_destroy(cr);
}

}  // namespace

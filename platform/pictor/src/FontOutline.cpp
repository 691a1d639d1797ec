// Glyph outlines of a FreeType face as cubic path steps in points.
#include "FontOutline_p.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace NSFonts {
namespace {

// The state FreeType passes to each callback through the user pointer. The current point is kept
// because FreeType reports only where a piece ends, while ConicTo also needs its start.
struct TWalk {
  std::vector<CGlyphOutlineStep>* steps;
  double scale;
  double x = 0, y = 0;  // the current point, points
  bool open = false;
};

TWalk& Walk(void* user) {
  return *static_cast<TWalk*>(user);
}

void Add(TWalk& walk, char type, double x1, double y1, double x2 = 0, double y2 = 0,
         double x3 = 0, double y3 = 0) {
  CGlyphOutlineStep step;
  step.type = type;
  step.x1 = x1, step.y1 = y1, step.x2 = x2, step.y2 = y2, step.x3 = x3, step.y3 = y3;
  walk.steps->push_back(step);
}

int MoveTo(const FT_Vector* to, void* user) {
  TWalk& walk = Walk(user);
  // FreeType reports no end of a contour, so the next start closes the one before; GlyphOutline
  // closes the last.
  if (walk.open) Add(walk, 'Z', 0, 0);
  walk.x = to->x * walk.scale;
  walk.y = to->y * walk.scale;
  Add(walk, 'M', walk.x, walk.y);
  walk.open = true;
  // Any other value would stop the decomposition and make GlyphOutline fail.
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  TWalk& walk = Walk(user);
  walk.x = to->x * walk.scale;
  walk.y = to->y * walk.scale;
  Add(walk, 'L', walk.x, walk.y);
  return 0;
}

// A quadratic piece is the cubic with its control points two thirds of the way to the
// quadratic's control point.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  TWalk& walk = Walk(user);
  const double cx = control->x * walk.scale, cy = control->y * walk.scale;
  const double x = to->x * walk.scale, y = to->y * walk.scale;
  // On one axis, start 0, control 3 and end 6 give the cubic controls 2 and 4. The current point
  // must still be the old one here, so it moves only afterwards.
  Add(walk, 'C', walk.x + 2.0 / 3 * (cx - walk.x), walk.y + 2.0 / 3 * (cy - walk.y),
      x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
  walk.x = x;
  walk.y = y;
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  TWalk& walk = Walk(user);
  walk.x = to->x * walk.scale;
  walk.y = to->y * walk.scale;
  Add(walk, 'C', c1->x * walk.scale, c1->y * walk.scale, c2->x * walk.scale, c2->y * walk.scale,
      walk.x, walk.y);
  return 0;
}

}  // namespace

bool GlyphOutline(FT_Face face, unsigned int gid, double size,
                  std::vector<CGlyphOutlineStep>* steps) {
  // Cleared first, so every failure leaves the list empty.
  steps->clear();
  if (!face || face->units_per_EM == 0) return false;
  if (FT_Load_Glyph(face, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return false;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  FT_Outline_Funcs funcs = {};
  funcs.move_to = MoveTo;
  funcs.line_to = LineTo;
  funcs.conic_to = ConicTo;
  funcs.cubic_to = CubicTo;
  // Coordinates arrive in font units: with an em of 2048 at 12 points, 1024 becomes 6.
  TWalk walk{steps, size / face->units_per_EM};
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk) != 0) {
    steps->clear();
    return false;
  }
  // A glyph without contours, such as a space, succeeds with no steps.
  if (walk.open) Add(walk, 'Z', 0, 0);
  return true;
}

}  // namespace NSFonts

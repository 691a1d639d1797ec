#include "RasterGlyphOutline_p.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdint>
#include <vector>

namespace NSPictor {

namespace {

// cairo's fixed point: 24 bits whole, 8 fraction.
using Fixed = int32_t;

Fixed FromFreeType(FT_Pos v) { return Fixed(uint32_t(v) << 2); }  // 26.6 to 24.8, as cairo

using Op = CGlyphOutline::Op;
using Piece = CGlyphOutline::Piece;

// The outline as cairo's glyph path holds it, gathered before anything reaches cr, so that
// an outline FreeType cannot walk adds nothing.
struct Outline {
  std::vector<Piece>& pieces;
  Fixed x = 0, y = 0;  // the current point
  bool open = false;
};

// cairo closes the contour before moving to the next.
int MoveTo(const FT_Vector* to, void* user) {
  Outline& o = *static_cast<Outline*>(user);
  if (o.open) o.pieces.push_back({Op::kClose, {}});
  o.x = FromFreeType(to->x), o.y = FromFreeType(to->y);
  o.open = true;
  o.pieces.push_back({Op::kMove, {o.x, o.y}});
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  Outline& o = *static_cast<Outline*>(user);
  o.x = FromFreeType(to->x), o.y = FromFreeType(to->y);
  o.pieces.push_back({Op::kLine, {o.x, o.y}});
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  Outline& o = *static_cast<Outline*>(user);
  o.x = FromFreeType(to->x), o.y = FromFreeType(to->y);
  o.pieces.push_back({Op::kCurve,
                      {FromFreeType(c1->x), FromFreeType(c1->y), FromFreeType(c2->x),
                       FromFreeType(c2->y), o.x, o.y}});
  return 0;
}

// A quadratic piece raised to a cubic as cairo raises it: in fixed point relative to the
// glyph's origin, truncated, so that the same points come out wherever the glyph stands.
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  Outline& o = *static_cast<Outline*>(user);
  const Fixed cx = FromFreeType(control->x), cy = FromFreeType(control->y);
  const Fixed x3 = FromFreeType(to->x), y3 = FromFreeType(to->y);
  const Fixed x1 = Fixed(o.x + 2.0 / 3.0 * (cx - o.x)), y1 = Fixed(o.y + 2.0 / 3.0 * (cy - o.y));
  const Fixed x2 = Fixed(x3 + 2.0 / 3.0 * (cx - x3)), y2 = Fixed(y3 + 2.0 / 3.0 * (cy - y3));
  o.x = x3, o.y = y3;
  o.pieces.push_back({Op::kCurve, {x1, y1, x2, y2, x3, y3}});
  return 0;
}

// The outline moved by (dx, dy) onto cr's path; each point is a whole number of 256ths, so
// cairo's conversion back to fixed point is exact.
void AddPieces(cairo_t* cr, const std::vector<Piece>& pieces, Fixed dx, Fixed dy) {
  double q[6];
  for (const Piece& piece : pieces) {
    for (int i = 0; i < 6; i += 2)
      q[i] = (int64_t(piece.p[i]) + dx) / 256.0, q[i + 1] = (int64_t(piece.p[i + 1]) + dy) / 256.0;
    switch (piece.op) {
      case Op::kMove: cairo_move_to(cr, q[0], q[1]); break;
      case Op::kLine: cairo_line_to(cr, q[0], q[1]); break;
      case Op::kCurve: cairo_curve_to(cr, q[0], q[1], q[2], q[3], q[4], q[5]); break;
      case Op::kClose: cairo_close_path(cr); break;
    }
  }
}

// The glyph loaded as cairo loads it for a path: our fonts are unhinted, and a path never
// comes from an embedded bitmap.
constexpr FT_Int32 kLoadFlags =
    FT_LOAD_NO_HINTING | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH | FT_LOAD_NO_BITMAP;

// The position as cairo rounds a double to its fixed point (to nearest, ties to even).
bool ToFixed(double v, Fixed* out) {
  const double scaled = std::nearbyint(v * 256);
  if (!(std::fabs(scaled) < double(INT32_MAX))) return false;
  *out = Fixed(scaled);
  return true;
}

}  // namespace

bool CGlyphOutline::Load(cairo_scaled_font_t* font, unsigned long gid) {
  pieces_.clear();
  if (cairo_scaled_font_get_type(font) != CAIRO_FONT_TYPE_FT) return false;
  FT_Face face = cairo_ft_scaled_font_lock_face(font);
  if (!face) return false;
  Outline o{pieces_};
  bool walked = false;
  if (FT_Load_Glyph(face, FT_UInt(gid), kLoadFlags) == 0 &&
      face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline& outline = face->glyph->outline;
    // FreeType's y grows upwards, cairo's downwards.
    const FT_Matrix invertY{0x10000, 0, 0, -0x10000};
    FT_Outline_Transform(&outline, &invertY);
    static const FT_Outline_Funcs kFuncs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    walked = FT_Outline_Decompose(&outline, &kFuncs, &o) == 0;
  }
  cairo_ft_scaled_font_unlock_face(font);
  if (!walked) {
    pieces_.clear();
    return false;
  }
  if (o.open) pieces_.push_back({Op::kClose, {}});
  return true;
}

bool CGlyphOutline::AddTo(cairo_t* cr, double x, double y) const {
  Fixed dx = 0, dy = 0;
  if (!ToFixed(x, &dx) || !ToFixed(y, &dy)) return false;
  AddPieces(cr, pieces_, dx, dy);
  return true;
}

bool AppendGlyphOutline(cairo_t* cr, cairo_scaled_font_t* font, unsigned long gid, double x,
                        double y) {
  Fixed dx = 0, dy = 0;
  if (!ToFixed(x, &dx) || !ToFixed(y, &dy)) return false;
  CGlyphOutline outline;
  return outline.Load(font, gid) && outline.AddTo(cr, x, y);
}

}  // namespace NSPictor

/*
 * Records path steps as plain numbers and hands them to cairo only when a path is drawn or used as
 * a clip. At that moment the transform, pen and brush values then in force are applied, so a
 * transform set after the steps still moves them. The steps stay until PathCommandStart or
 * PathCommandEnd clears them, so a clip or draw has to come before the path is ended. Clips, by
 * contrast, live in the cairo context and last across paths until reset.
 */
#include "CairoReference.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double kPointsPerMm = 72 / 25.4;
enum { kMove, kLine, kCurve, kArc, kClose };

// Red sits in the low byte: 0x0000FF is red and 0xFF0000 is blue.
void SetColor(cairo_t* cr, long color, long alpha) {
  cairo_set_source_rgba(cr, (color & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
                        ((color >> 16) & 0xFF) / 255.0, alpha / 255.0);
}

}  // namespace

CCairoReference::CCairoReference(double widthMm, double heightMm) {
  // Rounding up keeps a partly covered last pixel: 210 mm is 595.28 points, so 596 pixels.
  m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                          static_cast<int>(std::ceil(widthMm * kPointsPerMm)),
                                          static_cast<int>(std::ceil(heightMm * kPointsPerMm)));
  m_pCairo = cairo_create(m_pSurface);
  cairo_set_source_rgb(m_pCairo, 1, 1, 1);
  cairo_paint(m_pCairo);
}

CCairoReference::~CCairoReference() {
  cairo_destroy(m_pCairo);
  cairo_surface_destroy(m_pSurface);
}

long CCairoReference::SetTransform(double m11, double m12, double m21, double m22, double dx,
                                   double dy) {
  const double m[6] = {m11, m12, m21, m22, dx, dy};
  for (int i = 0; i < 6; ++i) m_dMatrix[i] = m[i];
  return 0;
}

// Millimetres at 72 dpi under the current transform; paths are placed when they are painted,
// as the PDF writer places them.
void CCairoReference::SetUserSpace() {
  // Without this reset each call would multiply onto the previous scale and matrix.
  cairo_identity_matrix(m_pCairo);
  cairo_scale(m_pCairo, kPointsPerMm, kPointsPerMm);
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, m_dMatrix[0], m_dMatrix[1], m_dMatrix[2], m_dMatrix[3],
                    m_dMatrix[4], m_dMatrix[5]);
  // The caller's matrix acts before the scale, so dx and dy are millimetres: a dx of 10 shifts by
  // about 28.3 pixels.
  cairo_transform(m_pCairo, &matrix);
}

long CCairoReference::PathCommandMoveTo(double x, double y) {
  m_vPath.push_back({kMove, {x, y}});
  return 0;
}

long CCairoReference::PathCommandLineTo(double x, double y) {
  m_vPath.push_back({kLine, {x, y}});
  return 0;
}

long CCairoReference::PathCommandCurveTo(double x1, double y1, double x2, double y2, double x3,
                                         double y3) {
  m_vPath.push_back({kCurve, {x1, y1, x2, y2, x3, y3}});
  return 0;
}

long CCairoReference::PathCommandArcTo(double x, double y, double w, double h, double start,
                                       double sweep) {
  m_vPath.push_back({kArc, {x, y, w, h, start, sweep}});
  return 0;
}

long CCairoReference::PathCommandClose() {
  m_vPath.push_back({kClose, {}});
  return 0;
}

void CCairoReference::ReplayPath() {
  cairo_new_path(m_pCairo);
  for (const TStep& step : m_vPath) {
    const double* v = step.v;
    switch (step.kind) {
      case kMove: cairo_move_to(m_pCairo, v[0], v[1]); break;
      case kLine: cairo_line_to(m_pCairo, v[0], v[1]); break;
      case kCurve: cairo_curve_to(m_pCairo, v[0], v[1], v[2], v[3], v[4], v[5]); break;
      case kClose: cairo_close_path(m_pCairo); break;
      case kArc: {
        // A unit circle is stretched to the box: x 10 and w 20 give centre 20 and radius 10.
        // Restoring puts back the matrix but keeps the path, so the pen is not stretched along
        // with the arc.
        cairo_save(m_pCairo);
        cairo_translate(m_pCairo, v[0] + v[2] / 2, v[1] + v[3] / 2);
        cairo_scale(m_pCairo, v[2] / 2, v[3] / 2);
        const double from = v[4] * M_PI / 180;
        cairo_arc(m_pCairo, 0, 0, 1, from, from + v[5] * M_PI / 180);
        cairo_restore(m_pCairo);
        break;
      }
    }
  }
}

long CCairoReference::DrawPath(long flags) {
  SetUserSpace();
  ReplayPath();
  // Either bit asks for a fill, and 0x100 wins if both are set. Filling comes first so the inner
  // half of the stroke stays visible.
  if (flags & 0x300) {
    cairo_set_fill_rule(m_pCairo,
                        (flags & 0x100) ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    SetColor(m_pCairo, m_lBrushColor, m_lBrushAlpha);
    cairo_fill_preserve(m_pCairo);
  }
  if (flags & 1) {
    static const cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE,
                                             CAIRO_LINE_CAP_ROUND};
    static const cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_BEVEL,
                                               CAIRO_LINE_JOIN_ROUND};
    cairo_set_line_cap(m_pCairo, kCaps[m_nCap % 3]);
    cairo_set_line_join(m_pCairo, kJoins[m_nJoin % 3]);
    // Cairo measures the width in user space, so it is in millimetres and grows with the
    // transform.
    cairo_set_line_width(m_pCairo, m_dPenSize);
    // The dash persists in the context, so other styles must clear it explicitly.
    if (m_nDashStyle == 5)
      cairo_set_dash(m_pCairo, m_vDash.data(), static_cast<int>(m_vDash.size()), 0);
    else
      cairo_set_dash(m_pCairo, nullptr, 0, 0);
    SetColor(m_pCairo, m_lPenColor, m_lPenAlpha);
    cairo_stroke_preserve(m_pCairo);
  }
  cairo_new_path(m_pCairo);
  return 0;
}

long CCairoReference::EndCommand(unsigned long type) {
  // Each clip intersects the one before it; 0x40 lifts them all.
  if (type == 0x20) {
    SetUserSpace();
    ReplayPath();
    cairo_set_fill_rule(m_pCairo,
                        (m_lClipMode & 1) ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_pCairo);
  } else if (type == 0x40) {
    cairo_reset_clip(m_pCairo);
  }
  return 0;
}

void CCairoReference::Pixel(int x, int y, unsigned char rgb[3]) const {
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(m_pSurface);
  const unsigned char* data = cairo_image_surface_get_data(m_pSurface);
  const int stride = cairo_image_surface_get_stride(m_pSurface);
  // RGB24 pixels are native-endian 32-bit words, so shifts work on either byte order. The
  // coordinates are not range-checked.
  const uint32_t value = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  rgb[0] = (value >> 16) & 0xFF;
  rgb[1] = (value >> 8) & 0xFF;
  rgb[2] = value & 0xFF;
}

int CCairoReference::Width() const {
  return cairo_image_surface_get_width(m_pSurface);
}

int CCairoReference::Height() const {
  return cairo_image_surface_get_height(m_pSurface);
}

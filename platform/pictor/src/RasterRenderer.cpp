// The raster renderer's gradient brushes and glyphs, and its maker (the class, with its
// state records, path building, painting and clipping, is in RasterRenderer_p.h).
#include "RasterRenderer_p.h"

namespace NSPictor {
namespace raster {

// Gradient brushes: colours and positions from put_BrushGradientColors (or colour 1 to
// colour 2), over the brush rectangle; the first kind runs along the linear angle, the
// second is radial from the rectangle's centre.
bool CRasterRenderer::SetGradientSource() {
  if (!m_brush.rectEnabled || m_brush.rectWidth <= 0 || m_brush.rectHeight <= 0) return false;
  UseTransform();
  const double cx = m_brush.rectLeft + m_brush.rectWidth / 2;
  const double cy = m_brush.rectTop + m_brush.rectHeight / 2;
  cairo_pattern_t* pattern = nullptr;
  if (m_brush.type == c_BrushTypePathGradient2) {
    pattern = cairo_pattern_create_radial(cx, cy, 0, cx, cy,
                                          std::hypot(m_brush.rectWidth, m_brush.rectHeight) / 2);
  } else {
    const double a = m_brush.linearAngle * M_PI / 180;
    const double half = (std::fabs(std::cos(a)) * m_brush.rectWidth +
                         std::fabs(std::sin(a)) * m_brush.rectHeight) / 2;
    pattern = cairo_pattern_create_linear(cx - std::cos(a) * half, cy - std::sin(a) * half,
                                          cx + std::cos(a) * half, cy + std::sin(a) * half);
  }
  if (m_brush.gradientColours.empty()) {
    const long c1 = Shown(m_brush.colour1), c2 = Shown(m_brush.colour2);
    cairo_pattern_add_color_stop_rgba(pattern, 0, (c1 & 0xFF) / 255.0, ((c1 >> 8) & 0xFF) / 255.0,
                                      ((c1 >> 16) & 0xFF) / 255.0, m_brush.alpha1 / 255.0);
    cairo_pattern_add_color_stop_rgba(pattern, 1, (c2 & 0xFF) / 255.0, ((c2 >> 8) & 0xFF) / 255.0,
                                      ((c2 >> 16) & 0xFF) / 255.0, m_brush.alpha2 / 255.0);
  } else {
    // Gradient colours carry alpha in their top byte.
    for (size_t i = 0; i < m_brush.gradientColours.size(); ++i) {
      const unsigned long c = static_cast<unsigned long>(Shown(m_brush.gradientColours[i]));
      cairo_pattern_add_color_stop_rgba(pattern, std::clamp(m_brush.gradientPositions[i], 0.0, 1.0),
                                        (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                        ((c >> 16) & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
    }
  }
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(m_cr, pattern);
  cairo_pattern_destroy(pattern);
  return true;
}

// Glyphs at (x, y) on the baseline, at the font size in points, from the font file (or the
// installed face of the font's name). With glyph indices they are used as they stand;
// otherwise the text's characters go through the face's character map. Filled glyphs wait
// in the pending run (device space) until something else draws.
long CRasterRenderer::Glyphs(const std::wstring& text, const uint32_t* gids, uint32_t count,
                             double x, double y, bool asPath) {
  if (!m_cr || !Finite({x, y, m_font.size})) return 0;
  if (!m_fontFace) {
    if (m_faces.Full()) {
      // The scaled fonts hold the faces too; glyphs waiting to be drawn hold a scaled font.
      FlushGlyphs();
      m_scaledFonts.Clear();
      m_faces.Clear();
    }
    m_fontFace = m_font.path.empty()
                     ? m_faces.FaceByName(m_font.name, m_font.style)
                     : m_faces.Face(m_font.path, m_font.faceIndex, m_font.program,
                                    m_font.programLength);
  }
  cairo_font_face_t* face = m_fontFace;
  if (!face) return 1;
  const double size = m_font.size * 25.4 / 72;
  if (!TransformInvertible() || size == 0) return 0;
  const cairo_matrix_t both = UserToDevice();
  if (m_scaledFonts.Full()) {
    FlushGlyphs();
    m_scaledFonts.Clear();
  }
  cairo_scaled_font_t* font = m_scaledFonts.Get(face, size, both);
  if (!font) return 0;
  std::vector<cairo_glyph_t>& glyphs = m_glyphScratch;
  glyphs.clear();
  if (gids && count > 0) {
    for (uint32_t i = 0; i < count && i < 65536; ++i) glyphs.push_back({gids[i], 0, 0});
  } else if (!text.empty()) {
    FT_Face ftFace = cairo_ft_scaled_font_lock_face(font);
    if (!ftFace) return 0;
    for (wchar_t c : text) glyphs.push_back({FT_Get_Char_Index(ftFace, FT_ULong(c)), 0, 0});
    cairo_ft_scaled_font_unlock_face(font);
  }
  if (glyphs.empty()) return 0;
  // Later glyphs of a run follow the advances the face gives.
  double px = x, py = y;
  cairo_matrix_transform_point(&both, &px, &py);
  double spaceX = m_font.charSpace, spaceY = 0;
  cairo_matrix_transform_distance(&both, &spaceX, &spaceY);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    glyphs[i].x = px;
    glyphs[i].y = py;
    if (i + 1 < glyphs.size()) {
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(font, &glyphs[i], 1, &extents);
      px += extents.x_advance + spaceX;
      py += extents.y_advance + spaceY;
    }
  }
  if (asPath) {
    // Glyphs off the target add nothing a fill, stroke or clip there could show.
    double guard[4];
    GuardBox(1 + PenReach(), guard);
    std::vector<cairo_glyph_t> near;
    if (GlyphsReaching(font, glyphs.data(), int(glyphs.size()), guard, &near) == 0) return 0;
    InCairo(false, [&] {
      cairo_save(m_cr);
      cairo_identity_matrix(m_cr);
      cairo_set_scaled_font(m_cr, font);
      cairo_glyph_path(m_cr, near.data(), int(near.size()));
      cairo_restore(m_cr);
    });
    return 0;
  }
  if (!m_pending.Accepts(font, Shown(m_brush.colour1), m_brush.alpha1, m_blend)) {
    FlushGlyphs();
    m_pending.Start(font, Shown(m_brush.colour1), m_brush.alpha1, m_blend);
  }
  m_pending.glyphs.insert(m_pending.glyphs.end(), glyphs.begin(), glyphs.end());
  return 0;
}

void CRasterRenderer::FlushGlyphs() {
  FlushCoverage();
  FlushFontGlyphs();
}

void CRasterRenderer::FlushFontGlyphs() {
  if (!m_cr || m_pending.glyphs.empty()) return;
  const bool masked = BeginMasked();
  cairo_save(m_cr);
  cairo_identity_matrix(m_cr);
  cairo_set_scaled_font(m_cr, m_pending.font);
  cairo_set_operator(m_cr, m_inMaskLayer ? CAIRO_OPERATOR_OVER : m_pending.blend);
  SetColour(m_cr, m_pending.colour, m_pending.alpha);
  PaintGlyphs(m_cr, m_pending.font, m_pending.glyphs.data(), int(m_pending.glyphs.size()),
              &CSmallGlyphs::OfThisThread());
  cairo_restore(m_cr);
  EndMasked(masked);
  m_pending.glyphs.clear();
}

}  // namespace raster

IPictorRenderer* Create() { return new raster::CRasterRenderer(); }

}  // namespace NSPictor

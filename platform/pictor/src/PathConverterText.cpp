// CPictorPathSimpleConverter: text as glyph outlines.
#include <vector>

#include "pictor/Fonts.h"
#include "pictor/IRenderer.h"
#include "pictor/PathConverter.h"

namespace Aggplus {
namespace {

// A 12 point length comes to about 4.23 mm.
constexpr double kMmPerPoint = 25.4 / 72;

}  // namespace

// The glyph's points (y up, points) go through the text matrix and land at the pen, y down.
double CPictorPathSimpleConverter::AddGlyph(unsigned int gid, double x, double y) {
  // Must run between Begin and End, with both the renderer and the font manager set. The advance
  // returned is in points and leaves out the character spacing.
  std::vector<NSFonts::CGlyphOutlineStep> steps;
  m_pFontManager->GetGlyphOutline(gid, &steps);
  double m[6];
  m_pFontManager->GetTextMatrix(m);
  auto px = [&](double gx, double gy) { return x + (m[0] * gx + m[2] * gy + m[4]) * kMmPerPoint; };
  auto py = [&](double gx, double gy) { return y - (m[1] * gx + m[3] * gy + m[5]) * kMmPerPoint; };
  for (const NSFonts::CGlyphOutlineStep& s : steps) {
    switch (s.type) {
      case 'M': MoveTo(px(s.x1, s.y1), py(s.x1, s.y1)); break;
      case 'L': LineTo(px(s.x1, s.y1), py(s.x1, s.y1)); break;
      case 'C':
        CurveTo(px(s.x1, s.y1), py(s.x1, s.y1), px(s.x2, s.y2), py(s.x2, s.y2), px(s.x3, s.y3),
                py(s.x3, s.y3));
        break;
      default:
        // Any other step closes the contour. The current point goes back to its start, as in
        // PathCommandClose, but without another Begin and End.
        m_pRenderer->PathCommandClose();
        m_dX = m_dStartX;
        m_dY = m_dStartY;
        break;
    }
  }
  return m_pFontManager->GetGlyphAdvancePoints(gid);
}

bool CPictorPathSimpleConverter::PathCommandTextEx(const uint32_t* gids, size_t count, double x,
                                                   double y) {
  // A null gids is accepted when count is zero.
  if (!m_pRenderer || !m_pFontManager || (!gids && count)) return false;
  double m[6];
  m_pFontManager->GetTextMatrix(m);
  const double spacing = m_pFontManager->GetCharSpacing();
  Begin();
  // The pen moves along the text matrix's x direction.
  double penX = x, penY = y;
  for (size_t i = 0; i < count; ++i) {
    // Spacing is added after the conversion, so it counts in the pen's units: an advance of 10
    // points with spacing 0.5 gives about 4.03.
    const double advance = AddGlyph(gids[i], penX, penY) * kMmPerPoint + spacing;
    penX += m[0] * advance;
    // Subtracted because the matrix has y up and the page y down. The matrix's offsets are left
    // out here, since AddGlyph adds them for each glyph.
    penY -= m[1] * advance;
  }
  End();
  return true;
}

bool CPictorPathSimpleConverter::PathCommandText(const std::wstring& text, double x, double y) {
  // Checked here as well as in PathCommandTextEx, because the font manager is needed first to look
  // up the glyphs.
  if (!m_pRenderer || !m_pFontManager) return false;
  std::vector<uint32_t> gids;
  for (wchar_t c : text) gids.push_back(m_pFontManager->GetGIDByUnicode(uint32_t(c)));
  return PathCommandTextEx(gids.data(), gids.size(), x, y);
}

}  // namespace Aggplus

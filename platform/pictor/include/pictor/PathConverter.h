// Aggplus::CPictorPathSimpleConverter: turns the path commands of the drawing interface
// (lines, polylines, Bezier runs, elliptic arcs) into moves, lines, cubic curves and closes,
// and replays each call at once into the renderer it is bound to, inside a
// BeginCommand(0x200) / EndCommand(0x200) bracket so that the renderer takes them directly.
//
// Text becomes glyph outlines of the font manager's current font, at its size, transformed
// by its text matrix and spaced by its character spacing.
//
// Owner: the renderer and the font manager are bound, not owned. Thread: the renderer's.
// Coordinates are passed through unchanged (millimetres, y downwards).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class IRenderer;
namespace NSFonts {
class IFontManager;
}

namespace Aggplus {

class CPictorPathSimpleConverter {
 public:
  void SetRenderer(IRenderer* renderer) { m_pRenderer = renderer; }
  IRenderer* GetRenderer() const { return m_pRenderer; }

  bool PathCommandMoveTo(double x, double y);
  bool PathCommandLineTo(double x, double y);
  // `count` doubles; the first pair is the start (a move when there is no current point).
  bool PathCommandLinesTo(const double* points, int count);
  bool PathCommandCurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  bool PathCommandCurvesTo(const double* points, int count);
  // The arc of the ellipse inside (x, y, w, h) from `start` over `sweep` degrees, clockwise
  // on the page for a positive sweep; joined to the current point by a line.
  bool PathCommandArcTo(double x, double y, double w, double h, double start, double sweep);
  bool PathCommandClose();
  bool PathCommandEnd();
  bool PathCommandStart() { return PathCommandEnd(); }
  // The current point; (0, 0) on an empty path.
  bool PathCommandGetCurrentPoint(double* x, double* y) const;

  void SetFontManager(NSFonts::IFontManager* manager) { m_pFontManager = manager; }
  // The outlines of the text's characters (or of the given glyphs) with the first glyph's
  // origin at (x, y), each glyph's contours closed. False without a renderer or a font
  // manager; characters the font lacks draw its glyph 0.
  bool PathCommandText(const std::wstring& text, double x, double y);
  bool PathCommandTextEx(const uint32_t* gids, size_t count, double x, double y);

 private:
  void Begin();
  void End();
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);

  // One glyph at the pen (mm); answers the pen's advance in points along the text line.
  double AddGlyph(unsigned int gid, double x, double y);

  IRenderer* m_pRenderer = nullptr;
  NSFonts::IFontManager* m_pFontManager = nullptr;
  bool m_bHasPoint = false;
  double m_dX = 0, m_dY = 0;
  double m_dStartX = 0, m_dStartY = 0;
};

}  // namespace Aggplus

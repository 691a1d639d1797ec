// The reference drawer of the library tests: the IRenderer calls the drawing scene makes,
// painted with cairo on a 72 dpi raster, so the PDF that CPdfRenderer writes can be compared
// with what the same calls should look like. Only the calls the scene uses exist.
#pragma once

#include <cairo.h>

#include <vector>

class CCairoReference {
 public:
  // A white raster of the page size in points at 72 dpi.
  CCairoReference(double widthMm, double heightMm);
  ~CCairoReference();
  CCairoReference(const CCairoReference&) = delete;
  CCairoReference& operator=(const CCairoReference&) = delete;

  long NewPage() { return 0; }
  long put_Width(double) { return 0; }
  long put_Height(double) { return 0; }
  long put_PenColor(long value) { m_lPenColor = value; return 0; }
  long put_PenAlpha(long value) { m_lPenAlpha = value; return 0; }
  long put_PenSize(double value) { m_dPenSize = value; return 0; }
  long put_PenDashStyle(unsigned char value) { m_nDashStyle = value; return 0; }
  long PenDashPattern(double* pattern, long count) {
    m_vDash.assign(pattern, pattern + count);
    return 0;
  }
  long put_PenLineStartCap(unsigned char value) { m_nCap = value; return 0; }
  long put_PenLineJoin(unsigned char value) { m_nJoin = value; return 0; }
  long put_BrushColor1(long value) { m_lBrushColor = value; return 0; }
  long put_BrushAlpha1(long value) { m_lBrushAlpha = value; return 0; }
  long put_ClipMode(long value) { m_lClipMode = value; return 0; }
  long SetTransform(double m11, double m12, double m21, double m22, double dx, double dy);
  long ResetTransform() { return SetTransform(1, 0, 0, 1, 0, 0); }
  long BeginCommand(unsigned long) { return 0; }
  long EndCommand(unsigned long type);
  long PathCommandStart() { m_vPath.clear(); return 0; }
  long PathCommandEnd() { m_vPath.clear(); return 0; }
  long PathCommandMoveTo(double x, double y);
  long PathCommandLineTo(double x, double y);
  long PathCommandCurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  long PathCommandArcTo(double x, double y, double w, double h, double start, double sweep);
  long PathCommandClose();
  long DrawPath(long flags);

  // Red, green, blue of a pixel.
  void Pixel(int x, int y, unsigned char rgb[3]) const;
  int Width() const;
  int Height() const;

 private:
  struct TStep {
    int kind;
    double v[6];
  };
  void ReplayPath();
  void SetUserSpace();

  cairo_surface_t* m_pSurface;
  cairo_t* m_pCairo;
  double m_dMatrix[6] = {1, 0, 0, 1, 0, 0};
  std::vector<TStep> m_vPath;
  long m_lPenColor = 0, m_lPenAlpha = 255, m_lBrushColor = 0, m_lBrushAlpha = 255;
  long m_lClipMode = 0;
  double m_dPenSize = 0;
  unsigned char m_nDashStyle = 0, m_nCap = 2, m_nJoin = 2;
  std::vector<double> m_vDash;
};

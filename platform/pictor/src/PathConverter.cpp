/*
 * Passes path commands on to a renderer while keeping its own record of the current point and the
 * subpath's start. The PathCommand methods that draw refuse to work without a renderer and wrap
 * their output in Begin and End. MoveTo, LineTo and CurveTo do not, so a command made of many
 * segments can share one pair. PathCommandEnd forgets the current point, and the next segment then
 * starts a new subpath.
 */
#include "pictor/PathConverter.h"

#include <algorithm>
#include <cmath>

#include "pictor/IRenderer.h"

namespace Aggplus {
namespace {

// Longer arcs are split so that each cubic spans at most a quarter turn.
constexpr double kMaxSegment = M_PI / 2;
// A sweep beyond this many turns is a full ellipse drawn once.
constexpr double kFullTurn = 2 * M_PI;

}  // namespace

void CPictorPathSimpleConverter::Begin() {
  m_pRenderer->BeginCommand(c_nSimpleGraphicType);
}

void CPictorPathSimpleConverter::End() {
  m_pRenderer->EndCommand(c_nSimpleGraphicType);
}

void CPictorPathSimpleConverter::MoveTo(double x, double y) {
  m_pRenderer->PathCommandMoveTo(x, y);
  m_dX = m_dStartX = x;
  m_dY = m_dStartY = y;
  m_bHasPoint = true;
}

void CPictorPathSimpleConverter::LineTo(double x, double y) {
  // With no current point there is nothing to draw from, so the line becomes a move.
  if (!m_bHasPoint) return MoveTo(x, y);
  m_pRenderer->PathCommandLineTo(x, y);
  m_dX = x;
  m_dY = y;
}

void CPictorPathSimpleConverter::CurveTo(double x1, double y1, double x2, double y2, double x3,
                                         double y3) {
  // Without a current point the curve starts at its own first control point.
  if (!m_bHasPoint) MoveTo(x1, y1);
  m_pRenderer->PathCommandCurveTo(x1, y1, x2, y2, x3, y3);
  m_dX = x3;
  m_dY = y3;
}

bool CPictorPathSimpleConverter::PathCommandMoveTo(double x, double y) {
  if (!m_pRenderer) return false;
  Begin();
  MoveTo(x, y);
  End();
  return true;
}

bool CPictorPathSimpleConverter::PathCommandLineTo(double x, double y) {
  if (!m_pRenderer) return false;
  Begin();
  LineTo(x, y);
  End();
  return true;
}

bool CPictorPathSimpleConverter::PathCommandLinesTo(const double* points, int count) {
  // count is the number of doubles, not of points, so 4 means two points.
  if (!m_pRenderer || !points || count < 4) return false;
  Begin();
  // The first pair serves only as a starting point. If there is a current point already, the pair
  // is skipped and the lines run from that point.
  if (!m_bHasPoint) MoveTo(points[0], points[1]);
  for (int i = 1; i < count / 2; ++i) LineTo(points[2 * i], points[2 * i + 1]);
  End();
  return true;
}

bool CPictorPathSimpleConverter::PathCommandCurveTo(double x1, double y1, double x2, double y2,
                                                    double x3, double y3) {
  if (!m_pRenderer) return false;
  Begin();
  CurveTo(x1, y1, x2, y2, x3, y3);
  End();
  return true;
}

bool CPictorPathSimpleConverter::PathCommandCurvesTo(const double* points, int count) {
  if (!m_pRenderer || !points || count < 8) return false;
  Begin();
  if (!m_bHasPoint) MoveTo(points[0], points[1]);
  // Six numbers make a curve after the starting pair, and an incomplete group at the end is
  // dropped: 15 numbers give two curves.
  for (int i = 0; i < (count - 2) / 6; ++i) {
    const double* p = points + 2 + 6 * i;
    CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
  }
  End();
  return true;
}

bool CPictorPathSimpleConverter::PathCommandArcTo(double x, double y, double w, double h,
                                                  double start, double sweep) {
  if (!m_pRenderer || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) ||
      !std::isfinite(h) || !std::isfinite(start) || !std::isfinite(sweep))
    return false;
  // The box x, y, w, h bounds the whole ellipse, and the angles are in degrees.
  const double rx = w / 2, ry = h / 2;
  const double cx = x + rx, cy = y + ry;
  double from = start * M_PI / 180;
  double total = std::fmax(-kFullTurn, std::fmin(kFullTurn, sweep * M_PI / 180));
  Begin();
  // Joins the current point to the arc's start by a line, or moves there when there is none.
  LineTo(cx + rx * std::cos(from), cy + ry * std::sin(from));
  // A sweep of 200 degrees gives three segments. At least one is kept so that a zero sweep does
  // not divide by zero.
  const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(total) / kMaxSegment)));
  const double step = total / segments;
  // Length of the control arms for a unit circle, about 0.5523 for a quarter turn. It takes the
  // sign of step, so backward sweeps need no separate case.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < segments; ++i) {
    const double to = from + step;
    const double c1 = std::cos(from), s1 = std::sin(from), c2 = std::cos(to), s2 = std::sin(to);
    CurveTo(cx + rx * (c1 - k * s1), cy + ry * (s1 + k * c1), cx + rx * (c2 + k * s2),
            cy + ry * (s2 - k * c2), cx + rx * c2, cy + ry * s2);
    from = to;
  }
  End();
  return true;
}

bool CPictorPathSimpleConverter::PathCommandClose() {
  if (!m_pRenderer) return false;
  Begin();
  m_pRenderer->PathCommandClose();
  End();
  // Closing returns to the subpath's start, and the point stays valid, so a following line begins
  // there.
  m_dX = m_dStartX;
  m_dY = m_dStartY;
  return true;
}

bool CPictorPathSimpleConverter::PathCommandEnd() {
  if (!m_pRenderer) return false;
  Begin();
  m_pRenderer->PathCommandEnd();
  End();
  m_bHasPoint = false;
  m_dX = m_dY = m_dStartX = m_dStartY = 0;
  return true;
}

// Answers true even without a point, and then gives 0, 0.
bool CPictorPathSimpleConverter::PathCommandGetCurrentPoint(double* x, double* y) const {
  *x = m_bHasPoint ? m_dX : 0;
  *y = m_bHasPoint ? m_dY : 0;
  return true;
}

}  // namespace Aggplus

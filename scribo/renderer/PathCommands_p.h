// Not part of the interface: the commands of CPdfRenderer's current path, in points of the
// PDF page (y upwards). Owned by the path.
#pragma once

#include "document/Annotation.h"
#include "document/Pages.h"
#include "scribo/PdfRenderer.h"

class CPdfRenderer::CPath::CPathCommandBase {
 public:
  enum EType { MoveTo = 1, LineTo = 2, CurveTo = 3, ArcTo = 4, Close = 5, TextOnPath = 6 };
  virtual ~CPathCommandBase() = default;
  virtual void Draw(Scribo::CPage* page) const = 0;
  // The page matrix the command was given under, when it keeps one of its own; null when
  // the transform at drawing applies.
  const CTransform* OwnMatrix() const { return m_bOwnMatrix ? &m_oOwnMatrix : nullptr; }
  void SetOwnMatrix(const CTransform& matrix) {
    m_oOwnMatrix = matrix;
    m_bOwnMatrix = true;
  }
  // Widens the box (left, bottom, right, top).
  virtual void UpdateBounds(double& left, double& bottom, double& right, double& top) const = 0;
  virtual void GetLastPoint(double& x, double& y) const = 0;
  virtual EType GetType() const = 0;

 private:
  bool m_bOwnMatrix = false;
  CTransform m_oOwnMatrix;
};

namespace ScriboRenderer {

// The renderer's coordinates are millimetres; the page's are points.
constexpr double kPointsPerMm = 72.0 / 25.4;

// A rectangle in millimetres, y down, on a page `height` points high, in the page's points.
inline Scribo::TRect PageRect(double x, double y, double w, double h, double height) {
  return Scribo::TRect{x * kPointsPerMm, height - (y + h) * kPointsPerMm, (x + w) * kPointsPerMm,
                       height - y * kPointsPerMm};
}

using CPathCommandBase = CPdfRenderer::CPath::CPathCommandBase;

// A move or a line to one point.
template <CPathCommandBase::EType kType>
class CPathPointCommand : public CPathCommandBase {
  static_assert(kType == MoveTo || kType == LineTo, "a command of one point");

 public:
  CPathPointCommand(double x, double y) : m_dX(x), m_dY(y) {}
  void Draw(Scribo::CPage* page) const override {
    if constexpr (kType == MoveTo)
      page->MoveTo(m_dX, m_dY);
    else
      page->LineTo(m_dX, m_dY);
  }
  void UpdateBounds(double& l, double& b, double& r, double& t) const override;
  void GetLastPoint(double& x, double& y) const override { x = m_dX, y = m_dY; }
  EType GetType() const override { return kType; }

 private:
  double m_dX, m_dY;
};

// Both are made, with their bounds, in PdfRendererPath.cpp.
extern template class CPathPointCommand<CPathCommandBase::MoveTo>;
extern template class CPathPointCommand<CPathCommandBase::LineTo>;
using CPathMoveTo = CPathPointCommand<CPathCommandBase::MoveTo>;
using CPathLineTo = CPathPointCommand<CPathCommandBase::LineTo>;

class CPathCurveTo : public CPathCommandBase {
 public:
  CPathCurveTo(double x1, double y1, double x2, double y2, double x3, double y3)
      : m_d{x1, y1, x2, y2, x3, y3} {}
  void Draw(Scribo::CPage* page) const override {
    page->CurveTo(m_d[0], m_d[1], m_d[2], m_d[3], m_d[4], m_d[5]);
  }
  void UpdateBounds(double& l, double& b, double& r, double& t) const override;
  void GetLastPoint(double& x, double& y) const override { x = m_d[4], y = m_d[5]; }
  EType GetType() const override { return CurveTo; }

 private:
  double m_d[6];
};

// An elliptic arc inside a rectangle given by its lower left corner, angles in degrees as
// the caller gave them (y downwards).
class CPathArcTo : public CPathCommandBase {
 public:
  CPathArcTo(double x, double y, double w, double h, double start, double sweep)
      : m_dX(x), m_dY(y), m_dW(w), m_dH(h), m_dStart(start), m_dSweep(sweep) {}
  void Draw(Scribo::CPage* page) const override;
  void UpdateBounds(double& l, double& b, double& r, double& t) const override;
  void GetLastPoint(double& x, double& y) const override { x = m_dX, y = m_dY; }
  EType GetType() const override { return ArcTo; }

 private:
  double m_dX, m_dY, m_dW, m_dH, m_dStart, m_dSweep;
};

class CPathClose : public CPathCommandBase {
 public:
  void Draw(Scribo::CPage* page) const override { page->ClosePath(); }
  void UpdateBounds(double&, double&, double&, double&) const override {}
  void GetLastPoint(double& x, double& y) const override { x = 0, y = 0; }
  EType GetType() const override { return Close; }
};

}  // namespace ScriboRenderer

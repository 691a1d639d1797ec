/*
 * Builds and combines 2D affine transforms on row vectors: a point maps to x' = sx*x + shx*y + tx
 * and y' = shy*x + sy*y + ty. Translate, Scale and Rotate each build a plain matrix and hand it to
 * Multiply, which applies it after the current transform for MatrixOrderAppend and before it
 * otherwise. Invertible judges singularity relative to the size of the entries.
 */
#include "pictor/Matrix.h"

#include <cmath>

namespace Aggplus {
namespace {

// The transform that applies `first`, then `second`.
CMatrix Compose(const CMatrix& first, const CMatrix& second) {
  CMatrix out;
  out.sx = first.sx * second.sx + first.shy * second.shx;
  out.shy = first.sx * second.shy + first.shy * second.sy;
  out.shx = first.shx * second.sx + first.sy * second.shx;
  out.sy = first.shx * second.shy + first.sy * second.sy;
  out.tx = first.tx * second.sx + first.ty * second.shx + second.tx;
  out.ty = first.tx * second.shy + first.ty * second.sy + second.ty;
  return out;
}

}  // namespace

CMatrix::CMatrix(double m11, double m12, double m21, double m22, double dx, double dy)
    : sx(m11), shy(m12), shx(m21), sy(m22), tx(dx), ty(dy) {}

void CMatrix::Reset() {
  *this = CMatrix();
}

void CMatrix::Multiply(const CMatrix& other, MatrixOrder order) {
  *this = order == MatrixOrderAppend ? Compose(*this, other) : Compose(other, *this);
}

void CMatrix::Translate(double x, double y, MatrixOrder order) {
  Multiply(CMatrix(1, 0, 0, 1, x, y), order);
}

// Order matters for the offset: scaling by 2 a matrix that moves by (5, 0) gives a move of 10 when
// appended, and still 5 otherwise.
void CMatrix::Scale(double x, double y, MatrixOrder order) {
  Multiply(CMatrix(x, 0, 0, y, 0, 0), order);
}

// The angle is in degrees; 90 takes (1, 0) to (0, 1), which is clockwise where y runs down.
void CMatrix::Rotate(double angle, MatrixOrder order) {
  const double radians = angle * M_PI / 180.0;
  const double c = std::cos(radians);
  const double s = std::sin(radians);
  Multiply(CMatrix(c, s, -s, c, 0, 0), order);
}

bool CMatrix::Invertible(double m11, double m12, double m21, double m22) {
  const double det = m11 * m22 - m12 * m21;
  // The bound follows the entries: a uniform scale of 1e-9 has det and size both 1e-18 and passes,
  // where a fixed threshold would refuse it.
  const double size = (std::fabs(m11) + std::fabs(m12)) * (std::fabs(m21) + std::fabs(m22));
  return std::isfinite(det) && std::isfinite(size) && det != 0 && std::fabs(det) > 1e-12 * size;
}

bool CMatrix::Invert() {
  const double det = Determinant();
  if (!IsFinite() || !IsInvertible()) return false;
  // The copy keeps the old values readable while the fields are overwritten.
  const CMatrix m = *this;
  sx = m.sy / det;
  shy = -m.shy / det;
  shx = -m.shx / det;
  sy = m.sx / det;
  tx = (m.shx * m.ty - m.sy * m.tx) / det;
  ty = (m.shy * m.tx - m.sx * m.ty) / det;
  return IsFinite();
}

void CMatrix::TransformPoint(double& x, double& y) const {
  // The old x is still needed for y, so the new one waits in nx.
  const double nx = sx * x + shx * y + tx;
  y = shy * x + sy * y + ty;
  x = nx;
}

bool CMatrix::IsIdentity(double epsilon) const {
  return std::fabs(sx - 1) <= epsilon && std::fabs(shy) <= epsilon && std::fabs(shx) <= epsilon &&
         std::fabs(sy - 1) <= epsilon && std::fabs(tx) <= epsilon && std::fabs(ty) <= epsilon;
}

bool CMatrix::IsFinite() const {
  return std::isfinite(sx) && std::isfinite(shy) && std::isfinite(shx) && std::isfinite(sy) &&
         std::isfinite(tx) && std::isfinite(ty);
}

}  // namespace Aggplus

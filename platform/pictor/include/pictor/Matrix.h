// Affine transforms of the drawing layer: a point (x, y) maps to
// (sx x + shx y + tx, shy x + sy y + ty), the IRenderer order m11 = sx, m12 = shy,
// m21 = shx, m22 = sy, dx = tx, dy = ty. A value type; any thread.
#pragma once

namespace Aggplus {

// Prepend applies the new step before the matrix, Append after it.
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };

class CMatrix {
 public:
  CMatrix() = default;
  CMatrix(double m11, double m12, double m21, double m22, double dx, double dy);

  void Reset();
  void Translate(double x, double y, MatrixOrder order = MatrixOrderPrepend);
  void Scale(double x, double y, MatrixOrder order = MatrixOrderPrepend);
  // Degrees; positive turns the x axis towards the y axis.
  void Rotate(double angle, MatrixOrder order = MatrixOrderPrepend);
  void Multiply(const CMatrix& other, MatrixOrder order = MatrixOrderPrepend);
  // False, and the matrix unchanged, when it is singular or not finite.
  bool Invert();

  void TransformPoint(double& x, double& y) const;
  double Determinant() const { return sx * sy - shy * shx; }
  // The determinant is not negligible beside the entries' size: a scale by 1e-9 or 1e9 is
  // invertible, a matrix of rank one or zero or of entries not finite is not.
  bool IsInvertible() const { return Invertible(sx, shy, shx, sy); }
  static bool Invertible(double m11, double m12, double m21, double m22);
  bool IsIdentity(double epsilon = 1e-9) const;
  bool IsFinite() const;

  double sx = 1, shy = 0, shx = 0, sy = 1, tx = 0, ty = 0;
};

}  // namespace Aggplus

// Whether an affine matrix [a b c d e f] can be inverted: its determinant is not negligible
// beside the size of its entries, so that a matrix scaling by 1e-9 or 1e9 is invertible and
// one of rank one or zero, or of infinite or undefined entries, is not.
#ifndef LECTIO_CONTENT_MATRIXINVERTIBLE_H
#define LECTIO_CONTENT_MATRIXINVERTIBLE_H

#include <cmath>

inline bool invertibleMatrix(const double* m) {
  const double det = m[0] * m[3] - m[1] * m[2];
  const double size = (std::fabs(m[0]) + std::fabs(m[1])) * (std::fabs(m[2]) + std::fabs(m[3]));
  return std::isfinite(det) && std::isfinite(size) && det != 0 &&
         std::fabs(det) > 1e-12 * size;
}

#endif  // LECTIO_CONTENT_MATRIXINVERTIBLE_H

// Affine matrices of six numbers [a b c d e f] (x' = a x + c y + e, y' = b x + d y + f):
// one followed by another.
#ifndef LECTIO_CONTENT_MATRIXCONCAT_H
#define LECTIO_CONTENT_MATRIXCONCAT_H

// `a` followed by `b`; `out` may not be either of them.
inline void concatMatrices(const double* a, const double* b, double* out) {
  out[0] = a[0] * b[0] + a[1] * b[2];
  out[1] = a[0] * b[1] + a[1] * b[3];
  out[2] = a[2] * b[0] + a[3] * b[2];
  out[3] = a[2] * b[1] + a[3] * b[3];
  out[4] = a[4] * b[0] + a[5] * b[2] + b[4];
  out[5] = a[4] * b[1] + a[5] * b[3] + b[5];
}

#endif  // LECTIO_CONTENT_MATRIXCONCAT_H

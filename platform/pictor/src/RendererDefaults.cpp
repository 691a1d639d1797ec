// The bodies IRenderer gives the operations a renderer may keep.
#include "pictor/IRenderer.h"
#include "pictor/Matrix.h"

long IRenderer::SetCommandParams(double angle, double left, double top, double width,
                                 double height, unsigned long flags) {
  if (width <= 1 || height <= 1) flags = 0;
  Aggplus::CMatrix matrix;
  // A NaN angle counts as a turn, as the comparison below lets it through.
  if (!(angle == 0) || flags != 0) {
    const double cx = left + width / 2;
    const double cy = top + height / 2;
    matrix.Translate(-cx, -cy, Aggplus::MatrixOrderAppend);
    matrix.Rotate(angle, Aggplus::MatrixOrderAppend);
    matrix.Scale((flags & 1) ? -1 : 1, (flags & 2) ? -1 : 1, Aggplus::MatrixOrderAppend);
    matrix.Translate(cx, cy, Aggplus::MatrixOrderAppend);
  }
  SetTransform(matrix.sx, matrix.shy, matrix.shx, matrix.sy, matrix.tx, matrix.ty);
  return 0;
}

/*
 * Checks affine matrices by moving points through them and comparing coordinates within 1e-9. One
 * test tells appended steps from prepended ones, the default; the other sends a point through a
 * matrix and its inverse, then tries matrices that have none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pictor/Matrix.h"

using Aggplus::CMatrix;
using Aggplus::MatrixOrderAppend;

namespace {

void ExpectPoint(const CMatrix& m, double x, double y, double ex, double ey) {
  m.TransformPoint(x, y);
  EXPECT_NEAR(x, ex, 1e-9);
  EXPECT_NEAR(y, ey, 1e-9);
}

}  // namespace

TEST(Matrix, StepsApplyInTheOrderAsked) {
  CMatrix appended;
  appended.Translate(10, 0, MatrixOrderAppend);
  appended.Rotate(90, MatrixOrderAppend);
  // Moved first, then turned: (1, 0) -> (11, 0) -> (0, 11).
  ExpectPoint(appended, 1, 0, 0, 11);

  CMatrix prepended;
  prepended.Translate(10, 0);
  prepended.Rotate(90);
  // Turned first, then moved: (1, 0) -> (0, 1) -> (10, 1).
  ExpectPoint(prepended, 1, 0, 10, 1);

  // Appended scaling also scales the existing offset: (1, 1) -> (6, 6) -> (12, -18).
  CMatrix scaled(1, 0, 0, 1, 5, 5);
  scaled.Scale(2, -3, MatrixOrderAppend);
  ExpectPoint(scaled, 1, 1, 12, -18);
}

TEST(Matrix, InvertsRegularMatricesAndRefusesOthers) {
  CMatrix m(2, 1, -1, 3, 7, -4);
  CMatrix inverse = m;
  ASSERT_TRUE(inverse.Invert());
  double x = 3, y = 5;
  m.TransformPoint(x, y);
  inverse.TransformPoint(x, y);
  EXPECT_NEAR(x, 3, 1e-9);
  EXPECT_NEAR(y, 5, 1e-9);

  const double inf = std::numeric_limits<double>::infinity();
  // Two have a zero determinant (1 * 4 - 2 * 2 = 0 in the second); the others hold an infinity or
  // a NaN.
  const CMatrix refused[] = {CMatrix(0, 0, 0, 0, 1, 1), CMatrix(1, 2, 2, 4, 0, 0),
                             CMatrix(inf, 0, 0, 1, 0, 0), CMatrix(1, 0, 0, 1, NAN, 0)};
  for (const CMatrix& row : refused) {
    CMatrix copy = row;
    EXPECT_FALSE(copy.Invert());
    EXPECT_EQ(copy.sx, row.sx);
  }
}

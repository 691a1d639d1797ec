#include "reader/MeshPieces.h"

#include <algorithm>
#include <cmath>

namespace Lectio {
namespace {

constexpr size_t kMaxPieces = size_t(1) << 16;
constexpr int kMostPiecesPerSide = 64;

// The cubic's control points with de Casteljau steps taken at t1, t2 and t3 in turn (its
// blossom): f(a, a, b) is the second control point of the piece over [a, b].
double Blossom(const double c[4], double t1, double t2, double t3) {
  double p[4] = {c[0], c[1], c[2], c[3]};
  const double steps[3] = {t1, t2, t3};
  for (int level = 0; level < 3; ++level)
    for (int i = 0; i < 3 - level; ++i) p[i] += (p[i + 1] - p[i]) * steps[level];
  return p[0];
}

void CurvePart(const double c[4], double a, double b, double out[4]) {
  out[0] = Blossom(c, a, a, a);
  out[1] = Blossom(c, a, a, b);
  out[2] = Blossom(c, a, b, b);
  out[3] = Blossom(c, b, b, b);
}

}  // namespace

int PiecesPerSide(size_t shapes) {
  const double side = std::floor(std::sqrt(double(kMaxPieces) / double(std::max<size_t>(shapes, 1))));
  return int(std::clamp(side, 1.0, double(kMostPiecesPerSide)));
}

void PatchPart(const double in[4][4], double s0, double s1, double u0, double u1,
               double out[4][4]) {
  double rows[4][4];
  for (int r = 0; r < 4; ++r) CurvePart(in[r], u0, u1, rows[r]);
  for (int c = 0; c < 4; ++c) {
    const double column[4] = {rows[0][c], rows[1][c], rows[2][c], rows[3][c]};
    double part[4];
    CurvePart(column, s0, s1, part);
    for (int r = 0; r < 4; ++r) out[r][c] = part[r];
  }
}

double Bilinear(const double c[2][2], double s, double u) {
  return (1 - s) * ((1 - u) * c[0][0] + u * c[0][1]) + s * ((1 - u) * c[1][0] + u * c[1][1]);
}

}  // namespace Lectio

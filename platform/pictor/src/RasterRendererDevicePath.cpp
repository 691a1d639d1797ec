// The raster renderer's long paths: kept in device pixels rather than in cairo, so that they
// can be filled in bands (cairo's fill of a path makes edges for all of it at once).
#include "OwnedSurface_p.h"
#include "RasterDash_p.h"
#include "RasterRenderer_p.h"

#include <algorithm>
#include <cmath>

namespace NSPictor {
namespace raster {
namespace {

// cairo's current path in device pixels.
OwnedPath DevicePathOf(cairo_t* cr) {
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  cairo_identity_matrix(cr);
  OwnedPath path(cairo_copy_path(cr));
  cairo_set_matrix(cr, &matrix);
  return path;
}

}  // namespace

void CRasterRenderer::PathToDevice() {
  const OwnedPath path = DevicePathOf(m_cr);
  m_pathSegments = 0;
  if (path->status != CAIRO_STATUS_SUCCESS) return;  // stays in cairo; tried again later
  m_devicePath.Clear();
  m_devicePath.Append(*path, false);
  cairo_new_path(m_cr);
  m_pathInDevice = true;
}

void CRasterRenderer::PathToCairo(bool forStroke) {
  if (!m_pathInDevice) return;
  if (m_cutInCairo && m_cutForStroke == forStroke) return;
  cairo_matrix_t matrix;
  cairo_get_matrix(m_cr, &matrix);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  // A pixel of room keeps a fill's cut edges off the device; a stroke needs its pen's too.
  double guard[4], bounds[4];
  GuardBox(forStroke ? 1 + PenReach() : 1, guard);
  if (!m_devicePath.Bounds(bounds) || !DevicePathNeedsCut()) {
    m_devicePath.AppendTo(m_cr);
    m_devicePath.Clear();
    m_pathInDevice = false;
    m_cutInCairo = false;
  } else {
    // The path stays whole in device pixels: a fill and a stroke cut it differently.
    (forStroke ? CutStrokeToGuard(m_devicePath, guard, StrokeMeasureNow())
               : CutToGuard(m_devicePath, guard))
        .AppendTo(m_cr);
    m_cutInCairo = true;
    m_cutForStroke = forStroke;
  }
  cairo_set_matrix(m_cr, &matrix);
}

void CRasterRenderer::DropPath() {
  cairo_new_path(m_cr);
  m_devicePath.Clear();
  m_pathInDevice = false;
  m_cutInCairo = false;
  m_pathSegments = 0;
}

StrokeMeasure CRasterRenderer::StrokeMeasureNow() const {
  StrokeMeasure measure;
  cairo_matrix_t inverse = UserToDevice();
  if (cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS) {
    measure.inverse[0] = inverse.xx, measure.inverse[1] = inverse.yx;
    measure.inverse[2] = inverse.xy, measure.inverse[3] = inverse.yy;
  }
  if (m_pen.dashStyle == c_DashStyleCustom) {
    double period = 0;
    for (double d : m_pen.dashes) period += d >= 0 && std::isfinite(d) ? d : NAN;
    // cairo repeats an odd pattern once more, swapping dashes and gaps.
    if (m_pen.dashes.size() % 2) period *= 2;
    if (period > 0 && std::isfinite(period)) measure.period = period;
  }
  return measure;
}

bool CRasterRenderer::DashCurvesHere(OwnedPath* kept) {
  OwnedPath path = DevicePathOf(m_cr);
  if (path->status != CAIRO_STATUS_SUCCESS) return false;
  CDevicePath whole, dashes;
  whole.Append(*path, false);
  if (whole.Failed() || !HasCurves(whole)) return false;
  // Past this many dashes cairo cuts them (as it did all dashes before).
  constexpr size_t kMaxDashes = 1 << 16;
  const unsigned char cap = m_pen.startCap;
  if (!DashPath(whole, StrokeMeasureNow(), m_pen.dashes.data(), m_pen.dashes.size(),
                m_pen.dashOffset,
                cap == 2   ? DashCap::kRound
                : cap == 1 ? DashCap::kSquare
                           : DashCap::kButt,
                kMaxDashes, &dashes))
    return false;
  cairo_matrix_t matrix;
  cairo_get_matrix(m_cr, &matrix);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  dashes.AppendTo(m_cr);
  cairo_set_matrix(m_cr, &matrix);
  *kept = std::move(path);
  return true;
}

void CRasterRenderer::PutPathBack(const cairo_path_t& path) {
  cairo_matrix_t matrix;
  cairo_get_matrix(m_cr, &matrix);
  cairo_identity_matrix(m_cr);
  cairo_new_path(m_cr);
  cairo_append_path(m_cr, &path);
  cairo_set_matrix(m_cr, &matrix);
}

double CRasterRenderer::PenReach() const {
  // Half the width, as far as a miter or a square cap carries it, under the matrix's
  // largest stretch; at least a pixel (the thinnest line).
  const cairo_matrix_t m = UserToDevice();
  const double stretch = std::hypot(m.xx, m.yx) + std::hypot(m.xy, m.yy);
  double reach = std::fabs(m_pen.size) / 2 * stretch * std::max(m_pen.miterLimit, 1.5);
  if (!std::isfinite(reach)) reach = kMaxPenReach;
  return std::clamp(reach, 1.0, kMaxPenReach);
}

void CRasterRenderer::ArcAsCurves(double cx, double cy, double rx, double ry, double a0,
                                  double sweep) {
  // Pieces of at most a quarter turn; a full turn at most (as cairo draws more).
  sweep = std::clamp(sweep, -2 * M_PI, 2 * M_PI);
  const int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
  const double step = sweep / pieces, k = 4.0 / 3.0 * std::tan(step / 4);
  const auto at = [&](double a, double* x, double* y) {
    *x = cx + rx * std::cos(a), *y = cy + ry * std::sin(a);
  };
  double x = 0, y = 0;
  at(a0, &x, &y);
  const bool hasCurrent = m_pathInDevice ? m_devicePath.HasCurrentPoint()
                                         : cairo_has_current_point(m_cr) != 0;
  if (hasCurrent)
    PathCommandLineTo(x, y);
  else
    PathCommandMoveTo(x, y);
  for (int i = 0; i < pieces; ++i) {
    const double b0 = a0 + step * i, b1 = b0 + step;
    double x1 = 0, y1 = 0;
    at(b1, &x1, &y1);
    const double c1x = x - k * rx * std::sin(b0), c1y = y + k * ry * std::cos(b0);
    const double c2x = x1 + k * rx * std::sin(b1), c2y = y1 - k * ry * std::cos(b1);
    PathCommandCurveTo(c1x, c1y, c2x, c2y, x1, y1);
    x = x1, y = y1;
  }
}

void CRasterRenderer::InCairo(bool continues, const std::function<void()>& add) {
  ForgetCut();
  if (!m_pathInDevice) return add();
  if (continues && m_devicePath.HasCurrentPoint()) {
    const DevicePoint at = m_devicePath.CurrentPoint();
    cairo_matrix_t matrix;
    cairo_get_matrix(m_cr, &matrix);
    cairo_identity_matrix(m_cr);
    cairo_move_to(m_cr, at.x, at.y);
    cairo_set_matrix(m_cr, &matrix);
  }
  add();
  const OwnedPath path = DevicePathOf(m_cr);
  cairo_new_path(m_cr);
  if (path->status == CAIRO_STATUS_SUCCESS) m_devicePath.Append(*path, continues);
}

}  // namespace raster
}  // namespace NSPictor

#include "RasterShading_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace NSPictor {
namespace {

void Rgba(uint32_t colour, double* r, double* g, double* b, double* a) {
  *b = (colour & 0xFF) / 255.0;
  *g = ((colour >> 8) & 0xFF) / 255.0;
  *r = ((colour >> 16) & 0xFF) / 255.0;
  *a = ((colour >> 24) & 0xFF) / 255.0;
}

void AddStop(cairo_pattern_t* pattern, double offset, uint32_t colour, bool clear = false) {
  double r, g, b, a;
  Rgba(colour, &r, &g, &b, &a);
  cairo_pattern_add_color_stop_rgba(pattern, offset, r, g, b, clear ? 0 : a);
}

// Stops from the table; an end that does not extend ends in a transparent stop at the same
// offset, which pad extension then repeats beyond it. `toPattern` maps device space to the
// gradient's coordinates.
cairo_pattern_t* Gradient(cairo_pattern_t* pattern, const ShadingBrushInfo& info,
                          const cairo_matrix_t& toPattern) {
  cairo_pattern_set_matrix(pattern, &toPattern);
  const size_t n = info.table.size();
  if (!info.extend[0]) AddStop(pattern, 0, info.table.front(), true);
  for (size_t i = 0; i < n; ++i) AddStop(pattern, n > 1 ? double(i) / double(n - 1) : 0, info.table[i]);
  if (!info.extend[1]) AddStop(pattern, 1, info.table.back(), true);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  return pattern;
}

void Corner(cairo_pattern_t* mesh, unsigned corner, uint32_t colour) {
  double r, g, b, a;
  Rgba(colour, &r, &g, &b, &a);
  cairo_mesh_pattern_set_corner_color_rgba(mesh, corner, r, g, b, a);
}

cairo_pattern_t* FunctionPattern(const ShadingBrushInfo& info, const cairo_matrix_t& toDevice) {
  if (info.table.size() != 256 * 256) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 256, 256);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < 256; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < 256; ++x) {
      const uint32_t c = info.table[size_t(y) * 256 + size_t(x)];
      const uint32_t a = c >> 24;
      auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
      row[x] = a << 24 | pre((c >> 16) & 0xFF) << 16 | pre((c >> 8) & 0xFF) << 8 | pre(c & 0xFF);
    }
  }
  cairo_surface_mark_dirty(surface);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_surface_destroy(surface);
  // Table pixel -> domain -> user space; cairo wants the inverse.
  cairo_matrix_t toDomain, toUser, userToo, both;
  cairo_matrix_init(&toDomain, (info.domain[1] - info.domain[0]) / 256, 0, 0,
                    (info.domain[3] - info.domain[2]) / 256, info.domain[0], info.domain[2]);
  const double* m = info.matrix;
  cairo_matrix_init(&toUser, m[0], m[1], m[2], m[3], m[4], m[5]);
  cairo_matrix_multiply(&userToo, &toDomain, &toUser);
  cairo_matrix_multiply(&both, &userToo, &toDevice);
  if (cairo_matrix_invert(&both) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(pattern);
    return nullptr;
  }
  cairo_pattern_set_matrix(pattern, &both);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  return pattern;
}

// An axial gradient narrower than kNarrowest device pixels, in device space and widened to
// that about its middle: pixman holds gradient points in 16.16 fixed point, where a
// gradient far below a pixel wide (a matrix scaling by 1e-9) collapses to a point and
// paints one colour everywhere. Widening it moves colours by less than kNarrowest / 2 px.
// False when the gradient is wide enough to be drawn as it is.
constexpr double kNarrowest = 1.0 / 64;

bool NarrowAxial(const ShadingBrushInfo& info, const cairo_matrix_t& toDevice,
                 double device[4]) {
  const double dx = info.coords[2] - info.coords[0], dy = info.coords[3] - info.coords[1];
  const double length2 = dx * dx + dy * dy;
  cairo_matrix_t toUser = toDevice;
  if (!(length2 > 0) || cairo_matrix_invert(&toUser) != CAIRO_STATUS_SUCCESS) return false;
  // The parameter's change per device pixel: the axis seen through the inverse's linear part.
  const double gx = (toUser.xx * dx + toUser.yx * dy) / length2;
  const double gy = (toUser.xy * dx + toUser.yy * dy) / length2;
  const double g = std::hypot(gx, gy);
  if (!std::isfinite(g) || !(g * kNarrowest > 1)) return false;
  double x = info.coords[0], y = info.coords[1];
  cairo_matrix_transform_point(&toDevice, &x, &y);  // where the parameter is 0
  const double ux = gx / g, uy = gy / g, half = 0.5 / g;
  const double mx = x + ux * half, my = y + uy * half;
  device[0] = mx - ux * kNarrowest / 2, device[1] = my - uy * kNarrowest / 2;
  device[2] = mx + ux * kNarrowest / 2, device[3] = my + uy * kNarrowest / 2;
  return std::isfinite(device[0]) && std::isfinite(device[1]) && std::isfinite(device[2]) &&
         std::isfinite(device[3]);
}

}  // namespace

cairo_pattern_t* ShadingPattern(const ShadingBrushInfo& info, const cairo_matrix_t& toDevice) {
  // Device to user space, scaled so that no entry exceeds 1: axial and radial parameters do
  // not change when their coordinates scale with it.
  cairo_matrix_t toPattern = toDevice;
  if (cairo_matrix_invert(&toPattern) != CAIRO_STATUS_SUCCESS) return nullptr;
  const double largest = std::max({std::fabs(toPattern.xx), std::fabs(toPattern.yx),
                                   std::fabs(toPattern.xy), std::fabs(toPattern.yy), 1.0});
  const double s = 1 / largest;
  toPattern.xx *= s;
  toPattern.yx *= s;
  toPattern.xy *= s;
  toPattern.yy *= s;
  toPattern.x0 *= s;
  toPattern.y0 *= s;
  double c[6];
  for (int i = 0; i < 6; ++i) c[i] = info.coords[i] * s;
  switch (info.kind) {
    case ShadingBrushInfo::kAxial: {
      if (info.table.empty()) return nullptr;
      double d[4];
      if (NarrowAxial(info, toDevice, d)) {
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        return Gradient(cairo_pattern_create_linear(d[0], d[1], d[2], d[3]), info, identity);
      }
      return Gradient(cairo_pattern_create_linear(c[0], c[1], c[2], c[3]), info, toPattern);
    }
    case ShadingBrushInfo::kRadial:
      if (info.table.empty() || c[2] < 0 || c[5] < 0) return nullptr;
      return Gradient(cairo_pattern_create_radial(c[0], c[1], c[2], c[3], c[4], c[5]), info,
                      toPattern);
    case ShadingBrushInfo::kFunction:
      return FunctionPattern(info, toDevice);
    case ShadingBrushInfo::kTriangles: {
      if (info.triangles.size() < 3) return nullptr;
      cairo_pattern_t* mesh = cairo_pattern_create_mesh();
      for (size_t i = 0; i + 2 < info.triangles.size(); i += 3) {
        const ShadingBrushInfo::Vertex* v = &info.triangles[i];
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) {
          x[k] = v[k].x;
          y[k] = v[k].y;
          cairo_matrix_transform_point(&toDevice, &x[k], &y[k]);
        }
        cairo_mesh_pattern_begin_patch(mesh);
        cairo_mesh_pattern_move_to(mesh, x[0], y[0]);
        cairo_mesh_pattern_line_to(mesh, x[1], y[1]);
        cairo_mesh_pattern_line_to(mesh, x[2], y[2]);
        for (unsigned k = 0; k < 3; ++k) Corner(mesh, k, v[k].colour);
        cairo_mesh_pattern_end_patch(mesh);
      }
      return mesh;
    }
    case ShadingBrushInfo::kPatches: {
      if (info.patches.empty()) return nullptr;
      cairo_pattern_t* mesh = cairo_pattern_create_mesh();
      for (ShadingBrushInfo::Patch p : info.patches) {
        for (int row = 0; row < 4; ++row)
          for (int col = 0; col < 4; ++col)
            cairo_matrix_transform_point(&toDevice, &p.x[row][col], &p.y[row][col]);
        cairo_mesh_pattern_begin_patch(mesh);
        cairo_mesh_pattern_move_to(mesh, p.x[0][0], p.y[0][0]);
        cairo_mesh_pattern_curve_to(mesh, p.x[0][1], p.y[0][1], p.x[0][2], p.y[0][2], p.x[0][3], p.y[0][3]);
        cairo_mesh_pattern_curve_to(mesh, p.x[1][3], p.y[1][3], p.x[2][3], p.y[2][3], p.x[3][3], p.y[3][3]);
        cairo_mesh_pattern_curve_to(mesh, p.x[3][2], p.y[3][2], p.x[3][1], p.y[3][1], p.x[3][0], p.y[3][0]);
        cairo_mesh_pattern_curve_to(mesh, p.x[2][0], p.y[2][0], p.x[1][0], p.y[1][0], p.x[0][0], p.y[0][0]);
        cairo_mesh_pattern_set_control_point(mesh, 0, p.x[1][1], p.y[1][1]);
        cairo_mesh_pattern_set_control_point(mesh, 1, p.x[1][2], p.y[1][2]);
        cairo_mesh_pattern_set_control_point(mesh, 2, p.x[2][2], p.y[2][2]);
        cairo_mesh_pattern_set_control_point(mesh, 3, p.x[2][1], p.y[2][1]);
        for (unsigned k = 0; k < 4; ++k) Corner(mesh, k, p.colour[k]);
        cairo_mesh_pattern_end_patch(mesh);
      }
      return mesh;
    }
  }
  return nullptr;
}

}  // namespace NSPictor

// The renderer device's shadings: on pictor's raster renderer the shading is sampled into a
// shading brush and the visible page area is filled with it; other renderers answer false,
// so that the interpreter paints the shading by other means (flat pieces), which the printing
// renderer is told of first.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "content/GfxPath.h"
#include "content/GfxState.h"
#include "content/MatrixInvertible.h"
#include "content/colour/GfxColorSpace.h"
#include "content/shading/GfxShading.h"
#include "pictor/IRenderer.h"
#include "pictor/PictorRenderer.h"
#include "reader/MeshPieces.h"
#include "reader/RendererOutputDev.h"
#include "reader/RendererUnits.h"

namespace Lectio {
namespace {

using NSPictor::ShadingBrushInfo;

uint32_t Colour(GfxColorSpace* space, const ColorValue& value, uint32_t alpha) {
  RGBValue rgb{0, 0, 0};
  if (space) space->getRGB(value, &rgb);
  return alpha << 24 | uint32_t(ColourByte(rgb.r)) << 16 | uint32_t(ColourByte(rgb.g)) << 8 |
         ColourByte(rgb.b);
}

// 256 colours of an axial or radial shading from t0 to t1.
void ParameterTable(const GfxAxialOrRadialShading* shading, uint32_t alpha,
                    std::vector<uint32_t>* table) {
  const double t0 = shading->getDomain0(), t1 = shading->getDomain1();
  table->resize(256);
  for (int i = 0; i < 256; ++i) {
    ColorValue value{};
    shading->getColor(t0 + (t1 - t0) * i / 255.0, &value);
    (*table)[size_t(i)] = Colour(shading->getColorSpace(), value, alpha);
  }
}

// 256 x 256 colours over the domain, and the domain's matrix into millimetres.
void FunctionBrush(GfxFunctionShading* shading, uint32_t alpha, ShadingBrushInfo* info) {
  const double* d = shading->getDomain();  // x0, y0, x1, y1
  info->kind = ShadingBrushInfo::kFunction;
  info->domain[0] = d[0], info->domain[1] = d[2], info->domain[2] = d[1], info->domain[3] = d[3];
  for (int i = 0; i < 6; ++i) info->matrix[i] = ToMm(shading->getMatrix()[i]);
  info->table.resize(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      ColorValue value{};
      shading->getColor(d[0] + (d[2] - d[0]) * (x + 0.5) / 256,
                        d[1] + (d[3] - d[1]) * (y + 0.5) / 256, &value);
      info->table[size_t(y) * 256 + size_t(x)] = Colour(shading->getColorSpace(), value, alpha);
    }
}

// A function shading is defined on its domain only: the domain's rectangle under the
// shading's matrix, in user space.
std::unique_ptr<GfxPath> DomainArea(GfxFunctionShading* shading) {
  const double* d = shading->getDomain();  // x0, y0, x1, y1
  const double* m = shading->getMatrix();
  const double xs[4] = {d[0], d[2], d[2], d[0]}, ys[4] = {d[1], d[1], d[3], d[3]};
  auto path = std::make_unique<GfxPath>();
  for (int i = 0; i < 4; ++i) {
    const double x = m[0] * xs[i] + m[2] * ys[i] + m[4], y = m[1] * xs[i] + m[3] * ys[i] + m[5];
    if (i == 0)
      path->moveTo(x, y);
    else
      path->lineTo(x, y);
  }
  path->close();
  return path;
}

void ParametricBrush(const GfxAxialOrRadialShading* shading, const double* coords, int count,
                     ShadingBrushInfo::Kind kind, uint32_t alpha, ShadingBrushInfo* info) {
  info->kind = kind;
  for (int i = 0; i < count; ++i) info->coords[i] = ToMm(coords[i]);
  info->extend[0] = shading->getExtend0();
  info->extend[1] = shading->getExtend1();
  ParameterTable(shading, alpha, &info->table);
}

// Coincident points give an axial shading no axis to take its parameter along: it paints
// nothing, whatever it extends, as both mutool and ghostscript draw it.
bool NoAxis(GfxAxialShading* axial) {
  const double* c = axial->getCoords();  // x0 y0 x1 y1
  return c[0] == c[2] && c[1] == c[3];
}

// Circles that do not nest (a cone) and an end that does not extend: a point may lie on
// two circles, the larger parameter past the end and the smaller one within it. Circles
// that touch from inside (to the rounding of their coordinates) nest: their side is painted
// as such circles' are.
bool OpenEndedCone(GfxRadialShading* radial) {
  const double* c = radial->getCoords();  // x0 y0 r0 x1 y1 r1
  const double d = std::hypot(c[3] - c[0], c[4] - c[1]);
  return !radial->getExtend1() && std::fabs(c[5] - c[2]) < d - d * 1e-12;
}

// Circles of which one touches the other from inside: every circle of the shading passes
// through the touching point, tangent there to one line, and lies on the larger circle's
// side of it. The raster renderer paints past that line; the area to paint is that side,
// a square from the line reaching past the page's corners. Null for other circles.
std::unique_ptr<GfxPath> TouchingCirclesSide(GfxState* state, GfxRadialShading* radial) {
  const double* c = radial->getCoords();  // x0 y0 r0 x1 y1 r1
  const double d = std::hypot(c[3] - c[0], c[4] - c[1]);
  const double* const small = c[2] <= c[5] ? c : c + 3;
  const double* const large = c[2] <= c[5] ? c + 3 : c;
  const double* m = state->getCTM();
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!(d > 0) || std::fabs(std::fabs(c[5] - c[2]) - d) > d * 1e-12 || !invertibleMatrix(m))
    return nullptr;
  const double wx = (large[0] - small[0]) / d, wy = (large[1] - small[1]) / d;
  const double px = small[0] - small[2] * wx, py = small[1] - small[2] * wy;
  double reach = 1;
  const double w = state->getPageWidth(), h = state->getPageHeight();
  for (const auto& corner : {std::array{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
    const double dx = corner[0] - m[4], dy = corner[1] - m[5];
    const double ux = (m[3] * dx - m[2] * dy) / det, uy = (m[0] * dy - m[1] * dx) / det;
    reach = std::max(reach, 2 * std::hypot(ux - px, uy - py));
  }
  auto path = std::make_unique<GfxPath>();
  path->moveTo(px - wy * reach, py + wx * reach);
  path->lineTo(px - wy * reach + wx * reach, py + wx * reach + wy * reach);
  path->lineTo(px + wy * reach + wx * reach, py - wx * reach + wy * reach);
  path->lineTo(px + wy * reach, py - wx * reach);
  path->close();
  return path;
}

// The same gradient run from its end circle to its start circle.
ShadingBrushInfo Reversed(const ShadingBrushInfo& info) {
  ShadingBrushInfo out = info;
  for (int i = 0; i < 3; ++i) std::swap(out.coords[i], out.coords[i + 3]);
  std::reverse(out.table.begin(), out.table.end());
  std::swap(out.extend[0], out.extend[1]);
  return out;
}

// Whether a mesh's corner colours may not be blended as RGB: a function of the parameter,
// or a space whose colours turn into RGB along a curve (tint transforms, Lab), so that the
// blend of two corners' RGB is not the RGB of their blend.
bool BlendsInItsOwnComponents(GfxColorSpace* space, bool parameterized) {
  if (parameterized) return true;
  const GfxColorSpaceMode mode = space ? space->getMode() : csDeviceGray;
  return mode == csSeparation || mode == csDeviceN || mode == csLab;
}

// A triangle of a mesh cut into n x n pieces, each corner coloured from the inputs (the
// parameter t or the colour components) there, which are linear over the triangle.
void PiecewiseTriangle(GfxGouraudTriangleShading* mesh, const double x[3], const double y[3],
                       const double in[3][gfxColorMaxComps], int n, uint32_t alpha,
                       ShadingBrushInfo* info) {
  const int comps = std::clamp(mesh->getNComps(), 1, gfxColorMaxComps);
  auto vertex = [&](int i, int j) {
    const double a = double(i) / n, b = double(j) / n;
    double at[gfxColorMaxComps] = {};
    for (int c = 0; c < comps; ++c)
      at[c] = in[0][c] + (in[1][c] - in[0][c]) * a + (in[2][c] - in[0][c]) * b;
    ColorValue value{};
    mesh->getColor(at, &value);
    return ShadingBrushInfo::Vertex{ToMm(x[0] + (x[1] - x[0]) * a + (x[2] - x[0]) * b),
                                    ToMm(y[0] + (y[1] - y[0]) * a + (y[2] - y[0]) * b),
                                    Colour(mesh->getColorSpace(), value, alpha)};
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; i + j < n; ++j) {
      info->triangles.insert(info->triangles.end(), {vertex(i, j), vertex(i + 1, j), vertex(i, j + 1)});
      if (i + j + 2 <= n)
        info->triangles.insert(info->triangles.end(),
                               {vertex(i + 1, j), vertex(i + 1, j + 1), vertex(i, j + 1)});
    }
}

void TriangleBrush(GfxGouraudTriangleShading* mesh, uint32_t alpha, ShadingBrushInfo* info) {
  info->kind = ShadingBrushInfo::kTriangles;
  const int pieces = BlendsInItsOwnComponents(mesh->getColorSpace(), mesh->isParameterized())
                         ? PiecesPerSide(size_t(mesh->getNTriangles()))
                         : 1;
  for (int t = 0; t < mesh->getNTriangles(); ++t) {
    const std::array<int, 3>& index = mesh->getTriangleIndices(t);
    double x[3], y[3], in[3][gfxColorMaxComps] = {};
    for (int k = 0; k < 3; ++k) mesh->getVertex(index[size_t(k)], &x[k], &y[k], in[k]);
    if (pieces > 1) {
      PiecewiseTriangle(mesh, x, y, in, pieces, alpha, info);
      continue;
    }
    for (int k = 0; k < 3; ++k) {
      ColorValue value{};
      mesh->getColor(in[k], &value);
      info->triangles.push_back({ToMm(x[k]), ToMm(y[k]), Colour(mesh->getColorSpace(), value, alpha)});
    }
  }
}

// The patch's control points in millimetres and its corners' colours, from the colour
// values (or parameters) at p00, p03, p33 and p30.
ShadingBrushInfo::Patch BrushPatch(GfxPatchMeshShading* mesh, const double x[4][4],
                                   const double y[4][4], const double* corners[4],
                                   uint32_t alpha) {
  ShadingBrushInfo::Patch out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.x[r][c] = ToMm(x[r][c]), out.y[r][c] = ToMm(y[r][c]);
  for (int k = 0; k < 4; ++k) {
    ColorValue value{};
    mesh->getColor(corners[k], &value);
    out.colour[k] = Colour(mesh->getColorSpace(), value, alpha);
  }
  return out;
}

// A patch of a mesh cut into n x n parts, each corner coloured from the inputs (the
// parameter t or the colour components) there, which are bilinear over the patch. Where
// the patch folds over itself the larger v (the second index) and then the larger u lies on
// top, so the parts go in that order.
void PiecewisePatch(GfxPatchMeshShading* mesh, const GfxPatch& patch, int n, uint32_t alpha,
                    ShadingBrushInfo* info) {
  const int comps = std::clamp(mesh->getNComps(), 1, gfxColorMaxComps);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const double s0 = double(i) / n, s1 = double(i + 1) / n, u0 = double(j) / n,
                   u1 = double(j + 1) / n;
      double x[4][4], y[4][4];
      PatchPart(patch.x, s0, s1, u0, u1, x);
      PatchPart(patch.y, s0, s1, u0, u1, y);
      double p00[gfxColorMaxComps] = {}, p03[gfxColorMaxComps] = {}, p33[gfxColorMaxComps] = {},
             p30[gfxColorMaxComps] = {};
      for (int c = 0; c < comps; ++c) {
        const double t[2][2] = {{patch.color[0][0][c], patch.color[0][1][c]},
                                {patch.color[1][0][c], patch.color[1][1][c]}};
        p00[c] = Bilinear(t, s0, u0), p03[c] = Bilinear(t, s0, u1);
        p33[c] = Bilinear(t, s1, u1), p30[c] = Bilinear(t, s1, u0);
      }
      const double* corners[4] = {p00, p03, p33, p30};
      info->patches.push_back(BrushPatch(mesh, x, y, corners, alpha));
    }
}

void PatchBrush(GfxPatchMeshShading* mesh, uint32_t alpha, ShadingBrushInfo* info) {
  info->kind = ShadingBrushInfo::kPatches;
  const int pieces = BlendsInItsOwnComponents(mesh->getColorSpace(), mesh->isParameterized())
                         ? PiecesPerSide(size_t(mesh->getNPatches()))
                         : 1;
  for (int i = 0; i < mesh->getNPatches(); ++i) {
    GfxPatch patch;
    mesh->getPatch(i, &patch);
    if (pieces > 1) {
      PiecewisePatch(mesh, patch, pieces, alpha, info);
      continue;
    }
    const double* corners[4] = {patch.color[0][0], patch.color[0][1], patch.color[1][1],
                                patch.color[1][0]};
    info->patches.push_back(BrushPatch(mesh, patch.x, patch.y, corners, alpha));
  }
}

}  // namespace

// The area to paint: the page's rectangle taken back into user space, so that the clip the
// renderer holds decides what is painted.
void RendererOutputDev::FillShadingArea(GfxState* state, bool keepTransform) {
  const double* m = state->getCTM();
  const double det = m[0] * m[3] - m[1] * m[2];
  auto path = std::make_unique<GfxPath>();
  if (invertibleMatrix(m)) {
    const double w = state->getPageWidth(), h = state->getPageHeight();
    const double corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i) {
      const double dx = corners[i][0] - m[4], dy = corners[i][1] - m[5];
      const double ux = (m[3] * dx - m[2] * dy) / det, uy = (m[0] * dy - m[1] * dx) / det;
      if (i == 0)
        path->moveTo(ux, uy);
      else
        path->lineTo(ux, uy);
    }
    path->close();
  }
  SendPath(state, path.get(), state->getPageHeight(), state->getCTM(), keepTransform);
}

// The printing renderer fills only solid colours and textures, and its unsupported-fill probe
// learns of a gradient only from a fill's brush type: the flat pieces that follow would hide
// the shading from it and print as seamed bands. The renderer itself fills nothing for this.
void RendererOutputDev::AnnounceShading(GfxState* state, GfxShading* shading) {
  static constexpr long kBrushOfShadingType[] = {
      NSPictor::c_BrushTypeShadingFunction,  NSPictor::c_BrushTypeShadingAxial,
      NSPictor::c_BrushTypeShadingRadial,    NSPictor::c_BrushTypeShadingTriangles,
      NSPictor::c_BrushTypeShadingTriangles, NSPictor::c_BrushTypeShadingPatches,
      NSPictor::c_BrushTypeShadingPatches};
  if (rendererType_ != c_nQRenderer || Skip() || !shading) return;
  const int type = shading->getType();
  if (type < 1 || type > 7) return;
  FillShadingArea(state);
  long previous = 0;
  renderer_->get_BrushType(&previous);
  renderer_->put_BrushType(kBrushOfShadingType[type - 1]);
  DrawRendererPath(c_nWindingFillMode);
  renderer_->EndCommand(c_nPathType);
  renderer_->put_BrushType(previous);
}

bool RendererOutputDev::shadedFill(GfxState* state, GfxShading* shading) {
  if (!raster_) {
    AnnounceShading(state, shading);
    return false;
  }
  if (Skip() || (!softMaskGroupStack_.empty() && softMaskGroupEnded_) || !shading) return true;
  if (shading->getType() == 2 && NoAxis(static_cast<GfxAxialShading*>(shading))) return true;
  const KnockoutObjectScope knockout(this, state);
  const uint32_t alpha = uint32_t(std::clamp(state->getFillOpacity(), 0.0, 1.0) * 255);
  ShadingBrushInfo info;
  long brushType = 0;
  std::unique_ptr<GfxPath> area;  // none: all the clip leaves
  switch (shading->getType()) {
    case 1:
      FunctionBrush(static_cast<GfxFunctionShading*>(shading), alpha, &info);
      brushType = NSPictor::c_BrushTypeShadingFunction;
      area = DomainArea(static_cast<GfxFunctionShading*>(shading));
      break;
    case 2: {
      auto* axial = static_cast<GfxAxialShading*>(shading);
      ParametricBrush(axial, axial->getCoords(), 4, ShadingBrushInfo::kAxial, alpha, &info);
      brushType = NSPictor::c_BrushTypeShadingAxial;
      break;
    }
    case 3: {
      auto* radial = static_cast<GfxRadialShading*>(shading);
      if (OpenEndedCone(radial)) {
        ApplyClip(state);
        PaintOpenCone(state, radial, alpha);
        return true;
      }
      ParametricBrush(radial, radial->getCoords(), 6, ShadingBrushInfo::kRadial, alpha, &info);
      brushType = NSPictor::c_BrushTypeShadingRadial;
      area = TouchingCirclesSide(state, radial);
      break;
    }
    case 4:
    case 5:
      TriangleBrush(static_cast<GfxGouraudTriangleShading*>(shading), alpha, &info);
      brushType = NSPictor::c_BrushTypeShadingTriangles;
      break;
    case 6:
    case 7:
      PatchBrush(static_cast<GfxPatchMeshShading*>(shading), alpha, &info);
      brushType = NSPictor::c_BrushTypeShadingPatches;
      break;
    default:
      return false;
  }
  ApplyClip(state);
  FillWithShadingBrush(state, brushType, info, area.get());
  return true;
}

void RendererOutputDev::FillWithShadingBrush(GfxState* state, long brushType,
                                             const ShadingBrushInfo& info, const GfxPath* area) {
  // The brush's points are in user space: the path keeps the transform too.
  if (area)
    SendPath(state, area, state->getPageHeight(), state->getCTM(), true);
  else
    FillShadingArea(state, true);
  long previous = 0;
  renderer_->get_BrushType(&previous);
  renderer_->put_BrushType(brushType);
  raster_->put_ShadingBrush(info);
  DrawRendererPath(c_nWindingFillMode);
  renderer_->EndCommand(c_nPathType);
  renderer_->put_BrushType(previous);
}

// The raster renderer paints each point of a radial gradient with the largest parameter
// of the circles through it, and leaves it bare when that one lies past an end that does
// not extend, where a PDF reader takes the largest parameter within the ends. Painted
// backwards first (the smallest parameter), the gradient then covers all but those points.
// Both go into one group, so that opacity, blend mode and soft mask apply once.
void RendererOutputDev::PaintOpenCone(GfxState* state, GfxRadialShading* radial,
                                      uint32_t alpha) {
  if (!invertibleMatrix(state->getCTM())) return;  // no area to paint
  ClipToPageArea(state);
  const bool grouped = raster_->BeginGroup() == 0;
  if (grouped) {
    raster_->SaveSoftMask();
    raster_->ClearSoftMask();
    raster_->put_BlendMode(NSPictor::kBlendNormal);
  }
  ShadingBrushInfo forward;
  ParametricBrush(radial, radial->getCoords(), 6, ShadingBrushInfo::kRadial,
                  grouped ? 255 : alpha, &forward);
  FillWithShadingBrush(state, NSPictor::c_BrushTypeShadingRadial, Reversed(forward));
  FillWithShadingBrush(state, NSPictor::c_BrushTypeShadingRadial, forward);
  if (!grouped) return;
  raster_->EndGroup();
  raster_->RestoreSoftMask();
  updateBlendMode(state);
  raster_->PaintGroup();
}

}  // namespace Lectio

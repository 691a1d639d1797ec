// Types 6 and 7: Coons and tensor-product patches, each sharing an edge with
// the previous one unless its flag is 0.
#include <algorithm>

#include "core/ErrorReport.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "content/shading/GfxShading.h"
#include "content/shading/MeshEntries_p.h"

namespace {

// The grid positions in the order the data gives the points: the boundary
// from p00 clockwise, then (tensor-product patches only) the inner four.
const int pointOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 2},
                               {3, 1}, {3, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1}};

}  // namespace

// Returns null when a required entry, the functions or the common setup fail, or when readPatches
// rejects the data. patchComps has to be set before the patches are read, because it is the stride
// of cornerColors.
std::unique_ptr<GfxShading> GfxPatchMeshShading::parse(int type, PdfDict* dict, Stream* str) {
  MeshDecode decode;
  if (!readMeshInteger(dict, "BitsPerCoordinate", 1, 32, &decode.bitsPerCoordinate) ||
      !readMeshInteger(dict, "BitsPerComponent", 1, 16, &decode.bitsPerComponent) ||
      !readMeshInteger(dict, "BitsPerFlag", 2, 8, &decode.bitsPerFlag) ||
      !readMeshDecodeArray(dict, &decode)) {
    return nullptr;
  }
  std::unique_ptr<GfxPatchMeshShading> shading(new GfxPatchMeshShading(type));
  shading->patchComps = decode.nComps;
  if (!shading->readFunctions(dict, 1, true) || !shading->init(dict)) return nullptr;
  if (!shading->readPatches(str, decode)) return nullptr;
  if (type == 6) {
    // Can wait until all patches are read, since a following patch borrows only boundary points.
    for (PatchPoints& p : shading->points) shading->computeInnerPoints(&p);
  }
  return shading;
}

// Fails only if the very first patch asks for an edge of a previous one. Data that ends early is
// no failure: the complete patches are kept. Each patch adds one entry to points and four colours
// to cornerColors, and the two must stay in step.
bool GfxPatchMeshShading::readPatches(Stream* str, const MeshDecode& decode) {
  const size_t colorStride = static_cast<size_t>(patchComps);
  ShadingBitReader bits(str);
  for (;;) {
    unsigned flag;
    if (!bits.getBits(decode.bitsPerFlag, &flag)) break;
    // Keeps the two low bits, which bounds the edge chosen below to 1, 2 or 3.
    flag &= 3;
    if (points.empty() && flag != 0) {
      reportError(errSyntaxError, -1, "Invalid patch in patch mesh shading");
      return false;
    }
    PatchPoints patch = {};
    double corners[4][gfxColorMaxComps] = {};
    int first = 0;
    if (flag != 0) {
      // The shared edge and its two corner colours come from the previous patch.
      const PatchPoints& previous = points.back();
      const double* previousColors = cornerColors.data() + (points.size() - 1) * 4 * colorStride;
      // Edges start at every third boundary point. Flag 1 copies p03, p13, p23 and p33 into the
      // new p00, p01, p02 and p03; flag 3 starts at p30 and wraps round to p00 through the modulo.
      const int edgeStart = 3 * static_cast<int>(flag);
      for (int k = 0; k < 4; ++k) {
        const int* from = pointOrder[(edgeStart + k) % 12];
        patch.x[pointOrder[k][0]][pointOrder[k][1]] = previous.x[from[0]][from[1]];
        patch.y[pointOrder[k][0]][pointOrder[k][1]] = previous.y[from[0]][from[1]];
      }
      for (int k = 0; k < 2; ++k) {
        // The corners follow the same turn: flag 1 takes stored colours 1 and 2, flag 3 takes 3
        // and 0.
        const double* from = previousColors + ((flag + k) % 4) * colorStride;
        std::copy(from, from + colorStride, corners[k]);
      }
      first = 4;
    }
    // With a shared edge the first four points are already set, so 8 or 12 remain to be read, and
    // two colours instead of four.
    const int nPoints = shadingType == 6 ? 12 : 16;
    bool complete = true;
    for (int k = first; k < nPoints && complete; ++k) {
      complete = decode.readPoint(&bits, &patch.x[pointOrder[k][0]][pointOrder[k][1]],
                                  &patch.y[pointOrder[k][0]][pointOrder[k][1]]);
    }
    for (int k = flag == 0 ? 0 : 2; k < 4 && complete; ++k) {
      complete = decode.readColor(&bits, corners[k]);
    }
    // Nothing has been stored yet, so a partial patch leaves no trace.
    if (!complete) break;
    if (static_cast<int>(points.size()) == meshMaxPatches) {
      reportError(errSyntaxWarning, -1, "Too many patches in shading; the rest is ignored");
      break;
    }
    points.push_back(patch);
    for (const auto& corner : corners) {
      cornerColors.insert(cornerColors.end(), corner, corner + colorStride);
    }
    bits.flushBits();
  }
  return true;
}

// Coons patches give only the boundary; the inner points follow from it.
void GfxPatchMeshShading::computeInnerPoints(PatchPoints* p) const {
  // x and y are solved separately by the same formula, mirrored for each inner point. The weights
  // add up to 9, so moving the boundary moves the inner points equally. With a[i][j] = j, a[1][1]
  // is (0 + 6 - 6 + 12 - 3) / 9 = 1, as on an even grid.
  for (auto* v : {&p->x, &p->y}) {
    double(&a)[4][4] = *v;
    a[1][1] = (-4 * a[0][0] + 6 * (a[0][1] + a[1][0]) - 2 * (a[0][3] + a[3][0]) +
               3 * (a[3][1] + a[1][3]) - a[3][3]) / 9;
    a[1][2] = (-4 * a[0][3] + 6 * (a[0][2] + a[1][3]) - 2 * (a[0][0] + a[3][3]) +
               3 * (a[3][2] + a[1][0]) - a[3][0]) / 9;
    a[2][1] = (-4 * a[3][0] + 6 * (a[3][1] + a[2][0]) - 2 * (a[3][3] + a[0][0]) +
               3 * (a[0][1] + a[2][3]) - a[0][3]) / 9;
    a[2][2] = (-4 * a[3][3] + 6 * (a[3][2] + a[2][3]) - 2 * (a[3][0] + a[0][3]) +
               3 * (a[0][2] + a[2][0]) - a[0][0]) / 9;
  }
}

std::unique_ptr<GfxShading> GfxPatchMeshShading::copy() const {
  return std::unique_ptr<GfxShading>(new GfxPatchMeshShading(*this));
}

// Clearing *patch first leaves the colour components beyond patchComps at zero. The index is not
// checked.
void GfxPatchMeshShading::getPatch(int i, GfxPatch* patch) const {
  *patch = {};
  const PatchPoints& p = points[i];
  std::copy(&p.x[0][0], &p.x[0][0] + 16, &patch->x[0][0]);
  std::copy(&p.y[0][0], &p.y[0][0] + 16, &patch->y[0][0]);
  // Stored corners run p00, p03, p33, p30.
  double* targets[4] = {patch->color[0][0], patch->color[0][1], patch->color[1][1],
                        patch->color[1][0]};
  const size_t stride = static_cast<size_t>(patchComps);
  // With three components, patch 2 starts at 2 * 4 * 3 = 24.
  const double* colors = cornerColors.data() + static_cast<size_t>(i) * 4 * stride;
  for (int k = 0; k < 4; ++k) std::copy(colors + k * stride, colors + (k + 1) * stride, targets[k]);
}

// Expects patchComps numbers, such as one corner of a patch filled by getPatch.
void GfxPatchMeshShading::getColor(const double* in, ColorValue* color) const {
  meshColor(in, patchComps, color);
}
